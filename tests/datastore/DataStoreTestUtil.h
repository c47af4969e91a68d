// Small helpers shared by the data store tests: scripted password answers,
// whole-file access and catching the error an operation raises.
#pragma once

#include "TestEnv.h"

#include "muFwHlp.h"
#include "pDataFileParser.h"

#include "tmfw/FwError.h"

#include <QFile>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace dstest {

// Looked up anew on each call, so a framework put in place with fwSetApp answers from then on.
inline tmfw::IStringTools& St()
{
    return fwApp()->Library().StringTools();
}

// The password dialog confirmed with sPW.
inline void ScriptPassword(const QString& sPW)
{
    // The lambda keeps its own copy of sPW because it runs when the dialog comes up, after this
    // function has returned.
    qbxtest::Modal().ScriptForm(QStringLiteral("frmPassword"), [sPW](QVariantMap& v) {
        v[QStringLiteral("chkCancel")] = false;
        v[QStringLiteral("txtPW")] = sPW;
        return 1;
    });
}

inline void ScriptCancel()
{
    qbxtest::Modal().ScriptForm(QStringLiteral("frmPassword"), [](QVariantMap& v) {
        v[QStringLiteral("chkCancel")] = true;
        return 2;
    });
}

inline void ScriptNewDataFile()
{
    qbxtest::Modal().ScriptForm(QStringLiteral("frmPassword"), [](QVariantMap& v) {
        v[QStringLiteral("chkNewDataFile")] = true;
        return 2;
    });
}

inline void ScriptReload(const QString& sPath)
{
    qbxtest::Modal().ScriptForm(QStringLiteral("frmPassword"), [sPath](QVariantMap& v) {
        v[QStringLiteral("chkReload")] = true;
        v[QStringLiteral("lblPathTag")] = sPath;
        return 2;
    });
}

// Tells whether a dialog was shown: with one script queued, 1 means it was not asked for and 0
// that it was. constFind leaves the map as it is when sForm has no entry.
inline int PendingForms(const QString& sForm)
{
    const auto it = qbxtest::Modal().vFormScripts.constFind(sForm);
    return it == qbxtest::Modal().vFormScripts.constEnd() ? 0 : int(it->size());
}

// A header (as text or bytes) with its version identity and the checksum
// that covers it blanked: every save writes a new one, every other byte of
// the header stays.
constexpr int IdentityAt = 413;
constexpr int IdentityLength = 170;
constexpr int AncestorsAt = 198;
constexpr int AncestorsLength = 203;
template <typename T> T WithoutIdentity(T header)
{
    for (int i = IdentityAt; i < IdentityAt + IdentityLength && i < int(header.size()); ++i)
        header[i] = ' ';
    for (int i = AncestorsAt; i < AncestorsAt + AncestorsLength && i < int(header.size()); ++i)
        header[i] = ' ';
    for (int i = 1190; i < 1222 && i < int(header.size()); ++i)
        header[i] = ' ';
    return header;
}

// Empty both for an empty file and for one that cannot be opened.
inline QByteArray ReadBytes(const QString& sPath)
{
    QFile f(sPath);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// A write that took fewer bytes than given counts as a failure.
inline bool WriteBytes(const QString& sPath, const QByteArray& data)
{
    QFile f(sPath);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// The error fn raised, or nothing.
inline std::optional<tmfw::FwError> ErrorOf(const std::function<void()>& fn)
{
    // Another kind of exception passes through to the caller.
    try {
        fn();
    } catch (const tmfw::FwError& e) {
        return e;
    }
    return std::nullopt;
}

// The open data as "A=1;B=2", in their order.
inline QString Spec(const pDataFileParser& doc)
{
    QStringList v;
    for (const cuDataFileSection& e : doc.DataFile()->Sections())
        v.append(e.Name() + u'=' + e.Value());
    return v.join(u';');
}

// Gives the entry sSubject the text sValue, adding it when it is not there.
inline void Set(pDataFileParser& doc, const QString& sSubject, const QString& sValue)
{
    cuDataFileSections& s = doc.DataFile()->Sections();
    if (!s.Exists(sSubject))
        s.Add(sSubject);
    s.Item(sSubject).SetValue(sValue);
}

} // namespace dstest

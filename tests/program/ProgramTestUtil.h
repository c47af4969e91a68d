// Shared by the tests of the application layer: a settings store for the
// duration of a test, the numbers of the messages shown, scripted answers of
// the program's forms, and data files made for a test.
#pragma once

#include "TestEnv.h"

#include "cuAppEx.h"
#include "mConst.h"
#include "mInstanceLock.h"
#include "mMessages.h"
#include "muFwHlp.h"
#include "pDataFileParser.h"

#include <QFile>
#include <QLockFile>
#include <QRegularExpression>
#include <QtTest>

namespace qbxtest {

// True when no instance of the program holds the single-instance lock.
inline bool InstanceLockIsFree()
{
    QLockFile lock(InstanceLockPath());
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0))
        return false;
    lock.unlock();
    return true;
}

// The program's settings store while the object lives, as the start-up makes it.
struct SettingsStore
{
    SettingsStore()
    {
        auto p = std::make_unique<cuAppEx>();
        p->Init(qbx::RegAppKey, qbx::FormPosSubKey, qbx::RecentSubKey);
        SetAppEx(std::move(p));
    }
    ~SettingsStore() { SetAppEx(nullptr); }
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    cuAppExRegistry& Registry() { return AppEx()->Registry(); }
    QVariant Value(const QString& sName, const QVariant& vDefault = QStringLiteral("<none>"))
    {
        return Registry().GetSetting(QString(), sName, tmfw::HKEY_CURRENT_USER, vDefault);
    }
    bool HasValue(const QString& sName)
    {
        return Registry().ValueExists(QString(), sName, tmfw::HKEY_CURRENT_USER);
    }
    void SetValue(const QString& sName, const QString& s)
    {
        QVERIFY(Registry().SaveSetting(QString(), sName, tmfw::HKEY_CURRENT_USER, s, tmfw::RegSz));
    }
    // Removes every value and the recent files, so each test starts empty.
    void Clear()
    {
        Registry().KeyDelete(tmfw::HKEY_CURRENT_USER, QString());
        while (AppEx()->RecentFiles().Count() > 0)
            AppEx()->RecentFiles().Remove(1);
    }
};

// The message-table number of a shown text, 0 when it is none of them.
inline int MessageNumber(const QString& sText)
{
    for (int n = qbx::FirstMessage; n <= qbx::LastMessage; ++n) {
        QString sPattern = QRegularExpression::escape(qbx::MessageTableText(n));
        sPattern.replace(QStringLiteral("\\#\\#"), QStringLiteral(".*"));
        sPattern.replace(QStringLiteral("\\@\\@"), QStringLiteral("\\r\\n"));
        if (QRegularExpression(QRegularExpression::anchoredPattern(sPattern),
                               QRegularExpression::DotMatchesEverythingOption)
                .match(sText)
                .hasMatch())
            return n;
    }
    return 0;
}

// The numbers of the message boxes shown so far, in order.
inline QList<int> MessagesShown()
{
    QList<int> v;
    for (const ScriptedModal::Call& c : Modal().CallsOf(QStringLiteral("MessageBox")))
        v.append(MessageNumber(c.sText));
    return v;
}

// Scripted answers of the password dialog, as its runner writes them.
inline std::function<int(QVariantMap&)> PasswordGiven(const QString& sPW)
{
    return [sPW](QVariantMap& v) {
        v.insert(QStringLiteral("chkCancel"), false);
        v.insert(QStringLiteral("txtPW"), sPW);
        return 1;
    };
}
inline std::function<int(QVariantMap&)> PasswordCancelled()
{
    return [](QVariantMap& v) {
        v.insert(QStringLiteral("chkCancel"), true);
        return 0;
    };
}
inline std::function<int(QVariantMap&)> NewDataFileWanted()
{
    return [](QVariantMap& v) {
        v.insert(QStringLiteral("chkCancel"), true);
        v.insert(QStringLiteral("chkNewDataFile"), true);
        return 0;
    };
}

// Scripted answers of the no-data-file dialog.
inline std::function<int(QVariantMap&)> DataFileChosen(const QString& sPath, bool fNew = false)
{
    return [sPath, fNew](QVariantMap& v) {
        v.insert(QStringLiteral("chkCancel"), false);
        v.insert(QStringLiteral("pubDataFile"), sPath);
        v.insert(QStringLiteral("fNewDataFile"), fNew);
        return 1;
    };
}
inline std::function<int(QVariantMap&)> ProgramEnded()
{
    return [](QVariantMap& v) {
        v.insert(QStringLiteral("chkCancel"), true);
        v.insert(QStringLiteral("pubDataFile"), QString());
        return 0;
    };
}

inline bool WriteFile(const QString& sPath, const QByteArray& bytes)
{
    QFile f(sPath);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray ReadFile(const QString& sPath)
{
    QFile f(sPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A header-less data file: opens without a password.
inline bool WritePlainDataFile(const QString& sPath, const QString& sSubject = QStringLiteral("A"))
{
    return WriteFile(sPath,
                     (QStringLiteral("[") + sSubject + QStringLiteral("]\r\nText\r\n")).toUtf8());
}

// An enciphered data file with one entry, made by the document itself.
inline void MakeDataFile(const QString& sPath, const QString& sPW)
{
    Modal().ScriptForm(QStringLiteral("frmPassword"), PasswordGiven(sPW));
    pDataFileParser doc;
    bool fNew = false;
    QVERIFY(doc.OpenFile(sPath, fNew));
    QVERIFY(QFile::exists(sPath));
}

} // namespace qbxtest

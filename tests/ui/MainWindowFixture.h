// The set-up shared by the main window tests: a data file made from a few
// entries (header-less, or enciphered with a password), opened through the
// application object as the start-up opens it, and the window on it. Every
// dialog is answered from the scripted modal handler.
#pragma once

#include "TestEnv.h"

#include "cuAppEx.h"
#include "cuDataFile.h"
#include "cuSectionList.h"
#include "frmMain.h"
#include "mConst.h"
#include "mSortOrder.h"
#include "muFwHlp.h"
#include "pApp.h"
#include "pDataFileParser.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace uitest {

using Entries = QList<QPair<QString, QString>>;

inline const QString Password = QStringLiteral("Geheim-1");

inline ScriptedModal& Modal()
{
    return qbxtest::Modal();
}

inline void ScriptPassword(const QString& sPW)
{
    Modal().ScriptForm(QStringLiteral("frmPassword"), [sPW](QVariantMap& v) {
        v[QStringLiteral("chkCancel")] = false;
        v[QStringLiteral("txtPW")] = sPW;
        return 1;
    });
}

inline void ScriptCancel()
{
    Modal().ScriptForm(QStringLiteral("frmPassword"), [](QVariantMap& v) {
        v[QStringLiteral("chkCancel")] = true;
        return 2;
    });
}

// The plain-text form: entry line, text lines, an empty line between entries.
inline QByteArray PlainForm(const Entries& vEntries)
{
    QString s;
    for (const auto& [sName, sValue] : vEntries) {
        if (!s.isEmpty())
            s += QStringLiteral("\r\n\r\n");
        s += QLatin1Char('[') + sName + QStringLiteral("]\r\n") + sValue;
    }
    return s.toUtf8();
}

inline QByteArray ReadBytes(const QString& sPath)
{
    QFile f(sPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool WriteBytes(const QString& sPath, const QByteArray& data)
{
    QFile f(sPath);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// The entries of an enciphered data file, read with the password.
inline Entries ReadEntries(const QString& sPath, const QString& sPW)
{
    pDataFileParser doc;
    ScriptPassword(sPW);
    bool fNew = false;
    Entries v;
    if (!doc.OpenFile(sPath, fNew) || !doc.DataFile())
        return v;
    for (const cuDataFileSection& e : doc.DataFile()->Sections())
        v.append({e.Name(), e.Value()});
    return v;
}

// The settings store in the test's private home, made once per process.
inline void StartSettings()
{
    if (AppEx())
        return;
    auto pAppEx = std::make_unique<cuAppEx>();
    pAppEx->Init(qbx::RegAppKey, qbx::FormPosSubKey, qbx::RecentSubKey);
    SetAppEx(std::move(pAppEx));
}

class cuWindowFixture
{
public:
    std::optional<QTemporaryDir> dir;
    std::unique_ptr<frmMain> pWin;

    QString Path(const QString& sName) const { return dir->filePath(sName); }
    QString DataPath() const { return Path(QStringLiteral("notizen.qbx")); }

    // A header-less data file: opened without a password, in plain-text mode.
    frmMain& OpenPlain(const Entries& vEntries)
    {
        Start();
        if (!WriteBytes(DataPath(), PlainForm(vEntries)))
            qFatal("cannot write the data file");
        return OpenWindow();
    }

    // A data file enciphered with sPW, opened with it.
    frmMain& OpenEnciphered(const Entries& vEntries, const QString& sPW = Password)
    {
        Start();
        if (!WriteBytes(DataPath(), PlainForm(vEntries)))
            qFatal("cannot write the data file");
        {
            pApp app;
            app.OpenDataFile(DataPath());
            app.SetPW(sPW);
            app.SaveDataFile(false);
        }
        ScriptPassword(sPW);
        return OpenWindow();
    }

    void Release()
    {
        pWin.reset();
        SetApp(nullptr);
        dir.reset();
    }

    frmMain& W() const { return *pWin; }
    QStringList Lines() const
    {
        QStringList v;
        for (int i = 0; i < pWin->lstSections->ListCount(); ++i)
            v << pWin->lstSections->List(i);
        return v;
    }
    int Selected() const { return pWin->lstSections->ListIndex(); }
    QString Box() const { return pWin->Text1->toPlainText(); }
    cuDataFileSections& Sections() const { return App()->DataFile()->Sections(); }
    QString Caption(bool fChanged) const
    {
        return qbx::AppTitle + QStringLiteral(" - ") + App()->DataFilename() +
               (fChanged ? QStringLiteral(" *") : QString());
    }

    // Message boxes shown since the last Reset, as their texts.
    static QStringList Messages()
    {
        QStringList v;
        for (const ScriptedModal::Call& c : Modal().CallsOf(QStringLiteral("MessageBox")))
            v << c.sText;
        return v;
    }
    static QString Msg(int lNumber, const QStringList& vPars = {})
    {
        return fwGetMsg(lNumber, vPars);
    }

    // Shows the window and makes it the active one, as a user sees it.
    bool ShowActive()
    {
        pWin->show();
        pWin->activateWindow();
        return QTest::qWaitForWindowActive(pWin.get());
    }

    // Types at the end of the text box, key by key.
    void Type(const QString& s)
    {
        pWin->Text1->moveCursor(QTextCursor::End);
        QTest::keyClicks(pWin->Text1, s);
    }

private:
    void Start()
    {
        Release();
        StartSettings();
        Modal().Reset();
        dir.emplace(qbxtest::HomeDir() + QStringLiteral("/ui-XXXXXX"));
    }

    frmMain& OpenWindow()
    {
        SetApp(std::make_unique<pApp>());
        if (!App()->OpenDataFile(DataPath()))
            qFatal("cannot open the data file");
        pWin = std::make_unique<frmMain>();
        Modal().vCalls.clear();
        return *pWin;
    }
};

} // namespace uitest

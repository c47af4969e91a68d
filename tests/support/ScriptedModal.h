// A modal handler for tests: answers from a script and records every call, so
// no test ever waits on a window. It never throws into the code under test: an
// error of the harness would reach that code as one of its own and could be
// shown, and counted, as the program's message.
#pragma once

#include "tmfw/FwError.h"
#include "tmfw/IModalHandler.h"

#include <QHash>
#include <QList>
#include <QQueue>
#include <QStringList>

#include <functional>
#include <optional>

class ScriptedModal final : public tmfw::IModalHandler
{
public:
    struct Call
    {
        QString sKind;  // "MessageBox", "InputBox", "FileDialog", "FontDialog" or a form name
        QString sText;  // message text, prompt or dialog title
        QString sTitle; // caption
        int lStyle = 0; // message-box style or file-dialog flags
        QVariantMap vData;
    };

    // A form shown without a script: what it was given, and the test function
    // ("function:data tag") that was running, if any.
    struct Unscripted
    {
        QString sForm;
        QVariantMap vData;
        QString sTest;
    };

    // Answers, taken in order. A message box without a queued answer gets the
    // answer of its default button; an input box or file dialog without one is
    // cancelled. A form without a script is answered as cancelled too (its data
    // stays as the caller gave it, which every caller reads as cancelled), is
    // recorded in vUnscripted and fails the running test, unless the test
    // announced it with ExpectUnscripted.
    QQueue<int> vMessageAnswers;
    QQueue<QString> vInputAnswers;
    QQueue<QString> vFileAnswers;
    QQueue<std::optional<tmfw::FontChoice>> vFontAnswers;
    QHash<QString, QQueue<std::function<int(QVariantMap&)>>> vFormScripts;

    QList<Call> vCalls;
    QList<Unscripted> vUnscripted;

    void ScriptForm(const QString& sForm, std::function<int(QVariantMap&)> fn)
    {
        vFormScripts[sForm].enqueue(std::move(fn));
    }
    // A form whose window fails as a form runner can fail: its showing throws
    // e into the caller. Only for tests of how the program takes that failure.
    void ScriptFormFailure(const QString& sForm, const tmfw::FwError& e)
    {
        ScriptForm(sForm, [e](QVariantMap&) -> int { throw e; });
    }
    // For a test that means the form to go unanswered: its next showing in the
    // running test function (and data row) is answered as cancelled without
    // failing the test. It is still recorded in vUnscripted.
    void ExpectUnscripted(const QString& sForm);
    QList<Call> CallsOf(const QString& sKind) const;
    // Clears the answers, the calls and vUnscripted. Failures already reported
    // stay reported.
    void Reset();
    // Unscripted forms shown outside a running test function (before or after
    // QTest::qExec), where no test could be failed; QBX_TEST_MAIN fails the
    // run for them.
    int UnreportedCount() const { return m_nUnreported; }

    int MessageBox(const QString& sText, const QString& sTitle, int lStyle) override;
    QString InputBox(const QString& sPrompt, const QString& sTitle,
                     const QString& sDefault) override;
    QString FileDialog(bool fSave, const QString& sFolder, const QString& sFileName,
                       const QString& sTitle, const QString& sFilter, int lFlags,
                       QWidget* pOwner) override;
    bool FontDialog(tmfw::FontChoice& io) override;
    int ShowForm(const QString& sFormName, QVariantMap& vData) override;

private:
    void ReportUnscripted(const Unscripted& u);

    // Announced forms, each with the test function it was announced in.
    QList<QPair<QString, QString>> m_vExpected;
    int m_nUnreported = 0;
};

// A modal handler for tests: answers from a script and records every call, so
// no test ever waits on a window.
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

    // Answers, taken in order. A message box without a queued answer gets the
    // answer of its default button; an input box or file dialog without one is
    // cancelled; a form without a script fails the call.
    QQueue<int> vMessageAnswers;
    QQueue<QString> vInputAnswers;
    QQueue<QString> vFileAnswers;
    QQueue<std::optional<tmfw::FontChoice>> vFontAnswers;
    QHash<QString, QQueue<std::function<int(QVariantMap&)>>> vFormScripts;

    QList<Call> vCalls;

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
    QList<Call> CallsOf(const QString& sKind) const;
    void Reset();

    int MessageBox(const QString& sText, const QString& sTitle, int lStyle) override;
    QString InputBox(const QString& sPrompt, const QString& sTitle,
                     const QString& sDefault) override;
    QString FileDialog(bool fSave, const QString& sFolder, const QString& sFileName,
                       const QString& sTitle, const QString& sFilter, int lFlags,
                       QWidget* pOwner) override;
    bool FontDialog(tmfw::FontChoice& io) override;
    int ShowForm(const QString& sFormName, QVariantMap& vData) override;
};

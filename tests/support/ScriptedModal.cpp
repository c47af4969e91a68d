/*
 * Plays the user in tests: each dialog request is logged in vCalls and answered at once from
 * answers the test queued beforehand. Answers are used up in the order they were queued, with a
 * separate queue for each form name. On an empty queue a message box picks a button from its style
 * and the input, file and font dialogs return an empty string or false, but a form throws. Logging
 * comes before answering, so even a form that throws appears in the log.
 */
#include "ScriptedModal.h"

#include "tmfw/FwError.h"

using namespace tmfw;

QList<ScriptedModal::Call> ScriptedModal::CallsOf(const QString& sKind) const
{
    QList<Call> v;
    for (const Call& c : vCalls)
        if (c.sKind == sKind)
            v.append(c);
    return v;
}

// Drops unused answers along with the log; a leftover answer would otherwise go to the next test's
// first dialog of that kind.
void ScriptedModal::Reset()
{
    vMessageAnswers.clear();
    vInputAnswers.clear();
    vFileAnswers.clear();
    vFontAnswers.clear();
    vFormScripts.clear();
    vCalls.clear();
}

int ScriptedModal::MessageBox(const QString& sText, const QString& sTitle, int lStyle)
{
    vCalls.append({QStringLiteral("MessageBox"), sText, sTitle, lStyle, {}});
    if (!vMessageAnswers.isEmpty())
        return vMessageAnswers.dequeue();
    const bool fSecond = lStyle & MbDefButton2;
    // The low three bits select the button set: style 48 masks to 0 and yields IdOk, while MbYesNo
    // with MbDefButton2 yields IdNo.
    switch (lStyle & 0x7) {
    case MbYesNoCancel:
        return fSecond ? IdNo : IdYes;
    case MbYesNo:
        return fSecond ? IdNo : IdYes;
    case MbOkCancel:
        return fSecond ? IdCancel : IdOk;
    default:
        return IdOk;
    }
}

QString ScriptedModal::InputBox(const QString& sPrompt, const QString& sTitle,
                                const QString& sDefault)
{
    vCalls.append(
        {QStringLiteral("InputBox"), sPrompt, sTitle, 0, {{QStringLiteral("sDefault"), sDefault}}});
    return vInputAnswers.isEmpty() ? QString() : vInputAnswers.dequeue();
}

QString ScriptedModal::FileDialog(bool fSave, const QString& sFolder, const QString& sFileName,
                                  const QString& sTitle, const QString& sFilter, int lFlags,
                                  QWidget*)
{
    vCalls.append({QStringLiteral("FileDialog"),
                   sTitle,
                   QString(),
                   lFlags,
                   {{QStringLiteral("fSave"), fSave},
                    {QStringLiteral("sFolder"), sFolder},
                    {QStringLiteral("sFileName"), sFileName},
                    {QStringLiteral("sFilter"), sFilter}}});
    return vFileAnswers.isEmpty() ? QString() : vFileAnswers.dequeue();
}

bool ScriptedModal::FontDialog(FontChoice& io)
{
    vCalls.append({QStringLiteral("FontDialog"),
                   io.sTitle,
                   QString(),
                   io.lStyle,
                   {{QStringLiteral("sName"), io.sName}, {QStringLiteral("lSize"), io.lSize}}});
    if (vFontAnswers.isEmpty())
        return false;
    // A queued nullopt acts like an empty queue: false, with io unchanged.
    const std::optional<FontChoice> answer = vFontAnswers.dequeue();
    if (!answer)
        return false;
    io.sName = answer->sName;
    io.lSize = answer->lSize;
    io.lStyle = answer->lStyle;
    return true;
}

int ScriptedModal::ShowForm(const QString& sFormName, QVariantMap& vData)
{
    vCalls.append({sFormName, QString(), QString(), 0, vData});
    auto it = vFormScripts.find(sFormName);
    // A used-up queue counts as unscripted, so showing a form once more than planned throws.
    if (it == vFormScripts.end() || it->isEmpty())
        throw FwError(ErrInvalidCall,
                      QStringLiteral("Test: no scripted answer for form %1").arg(sFormName));
    const int lResult = it->dequeue()(vData);
    // The script may have changed vData, and the entry logged above holds only the input.
    vCalls.last().vData = vData;
    return lResult;
}

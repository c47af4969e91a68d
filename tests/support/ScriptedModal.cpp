/*
 * Answers message boxes, input boxes, file and font dialogs and forms from queues that a test
 * fills beforehand, so that none waits for a user. Each request is first recorded in vCalls, then
 * takes the next answer from its queue. With an empty queue, the boxes and dialogs fall back to a
 * default or to a cancel, while a form without a script also fails the running test unless
 * ExpectUnscripted announced it.
 */
#include "ScriptedModal.h"

#include <QTest>

#include <cstdio>

using namespace tmfw;

namespace {

// "function:data tag" of the running test, empty outside one.
QString RunningTest()
{
    const char* szFunction = QTest::currentTestFunction();
    if (!szFunction)
        return QString();
    QString s = QString::fromUtf8(szFunction);
    if (const char* szTag = QTest::currentDataTag(); szTag && *szTag)
        s += QLatin1Char(':') + QString::fromUtf8(szTag);
    return s;
}

} // namespace

void ScriptedModal::ExpectUnscripted(const QString& sForm)
{
    // Excuses one showing, in the test running now: ReportUnscripted uses the entry up, so a form
    // shown twice needs two calls.
    m_vExpected.append({sForm, RunningTest()});
}

QList<ScriptedModal::Call> ScriptedModal::CallsOf(const QString& sKind) const
{
    QList<Call> v;
    for (const Call& c : vCalls)
        if (c.sKind == sKind)
            v.append(c);
    return v;
}

void ScriptedModal::Reset()
{
    // The count m_nUnreported is left alone, so failures outside a test function survive a reset.
    vMessageAnswers.clear();
    vInputAnswers.clear();
    vFileAnswers.clear();
    vFontAnswers.clear();
    vFormScripts.clear();
    vCalls.clear();
    vUnscripted.clear();
    m_vExpected.clear();
}

int ScriptedModal::MessageBox(const QString& sText, const QString& sTitle, int lStyle)
{
    vCalls.append({QStringLiteral("MessageBox"), sText, sTitle, lStyle, {}});
    if (!vMessageAnswers.isEmpty())
        return vMessageAnswers.dequeue();
    // With no queued answer the default button is taken: MbYesNo gives IdYes, but IdNo when
    // MbDefButton2 is set as well.
    const bool fSecond = lStyle & MbDefButton2;
    // The low three bits hold the button set. Style 48 (0x30) has none of them set, so it ends in
    // IdOk.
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
    // A queued empty optional is a scripted cancel; as with an empty queue, io keeps its values.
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
    if (it == vFormScripts.end() || it->isEmpty()) {
        vUnscripted.append({sFormName, vData, RunningTest()});
        ReportUnscripted(vUnscripted.last());
        return 2;
    }
    // The script works on the caller's vData directly, so what it changes there reaches the code
    // that showed the form, along with the returned result.
    const int lResult = it->dequeue()(vData);
    vCalls.last().vData = vData;
    return lResult;
}

void ScriptedModal::ReportUnscripted(const Unscripted& u)
{
    // Form and test must both match, data tag included, so an entry made in one data row does not
    // excuse the next row.
    const int iExpected = m_vExpected.indexOf(qMakePair(u.sForm, u.sTest));
    if (iExpected >= 0) {
        m_vExpected.removeAt(iExpected);
        return;
    }
    const QByteArray message =
        QStringLiteral("form %1 was shown without a scripted answer (given: %2); "
                       "it was answered as cancelled")
            .arg(u.sForm, QStringList(u.vData.keys()).join(QStringLiteral(", ")))
            .toUtf8();
    if (u.sTest.isEmpty()) {
        std::fprintf(stderr, "FAIL outside a test function: %s\n", message.constData());
        ++m_nUnreported;
        return;
    }
    // A failure right where the form appeared names the test and the form.
    // Should it land on a pending QEXPECT_FAIL it would be taken as the
    // expected one, so it is reported again, then as a failure.
    const bool fFailedBefore = QTest::currentTestFailed();
    QTest::qFail(message.constData(), __FILE__, __LINE__);
    // A test still not marked as failed shows that the first report was absorbed. If it had failed
    // earlier, the mark can't tell, and one report is enough because the test fails anyway.
    if (!fFailedBefore && !QTest::currentTestFailed())
        QTest::qFail(message.constData(), __FILE__, __LINE__);
}

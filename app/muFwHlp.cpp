/*
 * Routes errors and messages to the registered framework, with plain versions for raising and
 * showing that work when none is registered. One pointer, set by fwSetApp, picks the route for all
 * of them. Raising ends in a throw on either route, and showing goes to the error service or to a
 * simple message box. Message boxes and message texts have no plain version: they throw while the
 * pointer is null.
 */
#include "muFwHlp.h"

#include "mConst.h"
#include "mFwModal.h"
#include "mMessages.h"

#include <QGuiApplication>

using namespace tmfw;

namespace {
// Borrowed: nothing here deletes it, so fwSetApp(nullptr) has to come before the framework object
// is destroyed.
IFramework* g_pFramework = nullptr;
}

IFramework* fwApp()
{
    return g_pFramework;
}

void fwSetApp(IFramework* pApp)
{
    g_pFramework = pApp;
}

IFramework& fwFramework()
{
    if (!g_pFramework)
        throw FwError(ErrCannotCreateObject, QStringLiteral("Das Framework ist nicht verfügbar."));
    return *g_pFramework;
}

IStringTools& fwStringTools()
{
    return fwFramework().Library().StringTools();
}

void fwErrRaise(int lNumber, const QString& sSource, const QString& sProcedure,
                const QStringList& vPars)
{
    IFramework* pFw = fwApp();
    if (!pFw) {
        if (lNumber == 0)
            ErrRaisePlain(sSource, sProcedure);
        // A message without the framework: the table text, filled in place.
        FwError e(lNumber, QString());
        // Zero has already left through ErrRaisePlain. A negative number is a message: -120
        // becomes error 120 with table text 120, its "##" filled from vPars. A positive number
        // stays as it is, with an empty description and vPars unused.
        if (lNumber < 0)
            e = FwError(-lNumber, FillMessage(qbx::MessageTableText(-lNumber), vPars));
        e.SetSource(FwError::SourceText(e, sSource, sProcedure));
        throw e;
    }
    IErrorService& errors = pFw->Errors();
    const QString sDescription = lNumber < 0 ? qbx::MessageTableText(-lNumber) : QString();
    errors.RaiseError(lNumber, sSource, sProcedure, sDescription, vPars, true);
    errors.PendingError().Raise();
    // Raise always throws; this only keeps the promise of [[noreturn]].
    throw FwError(ErrInvalidCall, QStringLiteral("Der Fehler konnte nicht weitergegeben werden."));
}

void fwErrShow(const QString& sSource, const QString& sProcedure)
{
    if (IFramework* pFw = fwApp())
        pFw->Errors().ShowError(sSource, sProcedure);
    else
        ErrShowPlain(sSource, sProcedure);
}

int fwMsgBox(int lNumber, int lButtons, const QStringList& vPars, const QString& sPrompt)
{
    return fwFramework().Errors().ShowMessage(lNumber, lButtons, vPars, sPrompt);
}

QString fwGetMsg(int lNumber, const QStringList& vPars)
{
    return fwFramework().Errors().MessageText(lNumber, vPars);
}

QString ErrSourceText(const QString& sSource, const QString& sProcedure)
{
    return FwError::SourceText(FwError::Current(), sSource, sProcedure);
}

QString ErrPlainTitle(const FwError& e)
{
    return qbx::AppTitle + QStringLiteral(" <Fehler Nr. ") + QString::number(e.Number()) +
           QStringLiteral(">");
}

QString ErrPlainText(const FwError& e, const QString& sSource, const QString& sProcedure)
{
    return QStringLiteral("Es ist ein Fehler aufgetreten:\r\n") + e.Description() +
           QStringLiteral("\r\n\r\nDetailinformationen: \r\n") +
           FwError::SourceText(e, sSource, sProcedure);
}

void ErrShowPlain(const QString& sSource, const QString& sProcedure)
{
    const FwError e = FwError::Current();
    // Override cursors stack, so a single restore could leave an earlier one over the message box;
    // the loop empties the stack. Without a QGuiApplication the cast gives nullptr and the step is
    // skipped.
    if (auto* pGui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        while (pGui->overrideCursor())
            pGui->restoreOverrideCursor();
    fwModal().MessageBox(ErrPlainText(e, sSource, sProcedure), ErrPlainTitle(e), MbIconStop);
}

void ErrRaisePlain(const QString& sSource, const QString& sProcedure)
{
    FwError e = FwError::Current();
    // Changes a copy, which is then thrown as a new exception; a bare rethrow would lose the added
    // source.
    e.SetSource(FwError::SourceText(e, sSource, sProcedure));
    throw e;
}

// Error helpers that every part of the program uses to pass a failure on or to
// report it. They decide at each call whether the framework is up, so they work
// before it exists, after it is gone and when its creation failed.
#pragma once

#include "tmfw/Framework.h"

#include <QString>
#include <QStringList>

// The framework main object, or nullptr while the framework is not available.
tmfw::IFramework* fwApp();
void fwSetApp(tmfw::IFramework* pApp);
// The framework and its string and file tools, for code that cannot go on
// without them: both raise 429 "Das Framework ist nicht verfügbar." while it
// is not there.
tmfw::IFramework& fwFramework();
tmfw::IStringTools& fwStringTools();

// Passes the error being handled (lNumber 0) or a message (lNumber < 0: the
// message table text |lNumber|) on to the caller, adding "Source.Procedure".
[[noreturn]] void fwErrRaise(int lNumber, const QString& sSource, const QString& sProcedure,
                             const QStringList& vPars = {});
// Reports the error being handled to the user. Call only inside a catch block.
void fwErrShow(const QString& sSource, const QString& sProcedure);
// A message of the table in a message box; returns 1, 2, 6 or 7.
int fwMsgBox(int lNumber, int lButtons, const QStringList& vPars = {}, const QString& sPrompt = {});
// A message of the table with "##" filled and "@@" as line break.
QString fwGetMsg(int lNumber, const QStringList& vPars = {});

// The plain fall-backs used without the framework.
void ErrShowPlain(const QString& sSource, const QString& sProcedure);
[[noreturn]] void ErrRaisePlain(const QString& sSource, const QString& sProcedure);
QString ErrSourceText(const QString& sSource, const QString& sProcedure);
// The plain report's title and text for an error, as ErrShowPlain shows them.
QString ErrPlainTitle(const tmfw::FwError& e);
QString ErrPlainText(const tmfw::FwError& e, const QString& sSource, const QString& sProcedure);

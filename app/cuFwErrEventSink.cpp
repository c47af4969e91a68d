/*
 * Answers the framework's request for a message text from the program's table, and leaves reports,
 * raised errors, message windows and debug output unchanged by giving their hooks empty bodies.
 */
#include "cuFwErrEventSink.h"

#include "mMessages.h"
#include "muFwHlp.h"

// The sink lets every report and message pass as the framework prepared it.
void cuFwErrEventSink::BeforeErrMsg(int, const QString&, const QString&, QString&, int&,
                                    const QString&, bool&)
{
}

void cuFwErrEventSink::BeforeErrRaise(int, const QString&, const QString&, QString&, int&, bool&) {}

void cuFwErrEventSink::BeforeMsgShow(int, const QString&, const QString&, QString&, int&, bool&) {}

void cuFwErrEventSink::DebugWindow(const QString&) {}

void cuFwErrEventSink::GetResource(int lResID, const QVariant&, QString& sResString)
{
    if (qbx::HasMessage(lResID)) {
        sResString = qbx::MessageTableText(lResID);
        return;
    }
    // Thrown only to be caught below: ErrShowPlain is given no number or text, so it needs the
    // exception in flight.
    try {
        throw tmfw::FwError(tmfw::ErrInvalidCall,
                            QStringLiteral("Der Text Nr. %1 ist nicht vorhanden.").arg(lResID));
    } catch (...) {
        ErrShowPlain(QStringLiteral("cuFwErrEventSink"),
                     QStringLiteral("IErrEventSink_GetResource"));
    }
}

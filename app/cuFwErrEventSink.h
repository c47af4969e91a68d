// The program's event sink: the framework asks it for the message table texts.
#pragma once

#include "tmfw/Framework.h"

class cuFwErrEventSink final : public tmfw::tmIErrEventSink
{
public:
    void BeforeErrMsg(int lNumber, const QString& sDescription, const QString& sSource,
                      QString& sHelpFile, int& lHelpContextID, const QString& sAppName,
                      bool& fCancel) override;
    void BeforeErrRaise(int lNumber, const QString& sDescription, const QString& sSource,
                        QString& sHelpFile, int& lHelpContextID, bool& fCancel) override;
    void BeforeMsgShow(int lMsgID, const QString& sPrompt, const QString& sTitle,
                       QString& sHelpFile, int& lHelpContextID, bool& fCancel) override;
    void DebugWindow(const QString& sAdditionalInfo) override;
    // The table text, unfilled. An unknown number shows the plain report and
    // leaves sResString as it was.
    void GetResource(int lResID, const QVariant& vResourceEventTag, QString& sResString) override;
};

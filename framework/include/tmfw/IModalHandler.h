// The single seam through which every modal interaction with the user passes:
// message boxes, the input box, file dialogs, the font dialog and the program's
// own dialogs shown modally. The running program installs a handler that shows
// real windows; tests install one that answers from a script, so nothing ever
// waits for a person.
#pragma once

#include <QString>
#include <QVariantMap>

class QWidget;

namespace tmfw {

// Message-box style codes and answers as the program passes and reads them.
enum MsgBoxStyle : int
{
    MbOk = 0,
    MbOkCancel = 1,
    MbYesNoCancel = 3,
    MbYesNo = 4,
    MbIconStop = 16,
    MbIconQuestion = 32,
    MbIconExclamation = 48,
    MbIconInformation = 64,
    MbDefButton2 = 256,
};
enum MsgBoxAnswer : int
{
    IdOk = 1,
    IdCancel = 2,
    IdYes = 6,
    IdNo = 7
};

// File dialog flags the program passes (standard common-dialog values).
enum FileDialogFlags : int
{
    OfnHideReadOnly = 0x4,
    OfnOverwritePrompt = 0x2,
    OfnPathMustExist = 0x800,
    OfnFileMustExist = 0x1000,
};

struct FontChoice
{
    QString sTitle;
    QString sName;
    int lSize = 10; // whole points
    int lStyle = 0; // 8 bold, 4 italic, 16 underline
    QWidget* pOwner = nullptr;
};

class IModalHandler
{
public:
    virtual ~IModalHandler() = default;

    // Returns IdOk, IdCancel, IdYes or IdNo. lStyle is a message-box style code
    // such as 16, 35, 36, 48, 64, 292 or 308.
    virtual int MessageBox(const QString& sText, const QString& sTitle, int lStyle) = 0;
    // The input box: the edited text, or "" when the user cancels.
    virtual QString InputBox(const QString& sPrompt, const QString& sTitle,
                             const QString& sDefault) = 0;
    // The chosen full path, or "" when cancelled. sFilter is "Beschreibung|*.ext".
    virtual QString FileDialog(bool fSave, const QString& sFolder, const QString& sFileName,
                               const QString& sTitle, const QString& sFilter, int lFlags,
                               QWidget* pOwner) = 0;
    // True when the user confirmed; the choice is then in io.
    virtual bool FontDialog(FontChoice& io) = 0;
    // One of the program's own dialogs, by form name ("frmPassword",
    // "frmDataFile", ...). vData carries the arguments in and the result marks
    // out; the meaning of its keys belongs to the form. Returns the dialog's
    // result code.
    virtual int ShowForm(const QString& sFormName, QVariantMap& vData) = 0;
};

} // namespace tmfw

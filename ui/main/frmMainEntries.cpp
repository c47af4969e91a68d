// The entry commands (new, change subject line, delete) and the clipboard
// commands of the main window.
#include "frmMain.h"

#include "cuDataFile.h"
#include "cuSectionList.h"
#include "mConst.h"
#include "mFwModal.h"
#include "mReservedChars.h"
#include "muFwHlp.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>

using namespace tmfw;

namespace {

const QString ClassName = QStringLiteral("frmMain");

} // namespace

void frmMain::mEdit_New_Click()
{
    try {
        if (!Text1_Validate())
            return;
        lstSections->setFocus(Qt::OtherFocusReason);
        QString sDefault;
        for (;;) {
            QString sResult = fwModal().InputBox(fwGetMsg(132), qbx::AppTitle, sDefault);
            if (sResult.isEmpty())
                return;
            if (!CheckSubjectLine(sResult)) {
                sDefault = sResult;
                continue;
            }
            if (Sections().Exists(sResult)) {
                // The duplicate is not offered again; the default stays.
                fwMsgBox(116, MbIconExclamation, {sResult});
                continue;
            }
            // Named as it stands in the list, where the two would look alike.
            if (const QString sLike = qbx::LookAlikeSubject(Sections(), sResult); !sLike.isNull()) {
                fwMsgBox(116, MbIconExclamation, {sLike});
                continue;
            }
            cuDataFileSection& entry = Sections().Add(sResult);
            entry.SetValue(QString());
            lstSections->SetListIndex(lstSections->AddItem(sResult, &entry));
            UpdateState(true);
            TypeIntoText();
            return;
        }
    } catch (...) {
        fwErrShow(ClassName, QStringLiteral("mEdit_New"));
    }
}

void frmMain::mEdit_EditSubject_Click()
{
    try {
        if (!Text1_Validate())
            return;
        lstSections->setFocus(Qt::OtherFocusReason);
        const int lIndex = lstSections->ListIndex();
        if (lIndex < 0)
            return;
        const QString sOld = lstSections->List(lIndex);
        const QString sPrompt = fwGetMsg(128) + QStringLiteral("\r\n") + fwGetMsg(129);
        QString sResult = fwModal().InputBox(sPrompt, qbx::AppTitle, sOld);
        for (;;) {
            if (sResult.isEmpty() || sResult == sOld)
                return;
            if (CheckSubjectLine(sResult))
                break;
            sResult = fwModal().InputBox(sPrompt, qbx::AppTitle, sResult);
        }

        if (cuDataFileSections::SameSubject(sResult, sOld)) {
            // The key is the same without regard to case: the entry keeps its
            // place in the collection and only shows the new spelling.
            CurrentSection().SetName(sResult);
            lstSections->SetItemText(lIndex, sResult);
            UpdateState(true);
            TypeIntoText();
            return;
        }
        if (Sections().Exists(sResult)) {
            fwMsgBox(116, MbIconExclamation, {sResult});
            return;
        }
        if (const QString sLike = qbx::LookAlikeSubject(Sections(), sResult, sOld);
            !sLike.isNull()) {
            fwMsgBox(116, MbIconExclamation, {sLike});
            return;
        }
        // The text moves as it stands, not decoded and encoded again.
        const QByteArray aText = CurrentSection().ValueUtf8();
        cuDataFileSection& entry = Sections().Add(sResult);
        entry.SetValueUtf8(aText);
        Sections().Remove(sOld);
        lstSections->RemoveItem(lIndex);
        lstSections->SetListIndex(lstSections->AddItem(sResult, &entry));
        UpdateState(true);
        TypeIntoText();
    } catch (...) {
        fwErrShow(ClassName, QStringLiteral("mEdit_EditSubject"));
    }
}

// After a subject line was typed into its input box, the next keys belong to
// that entry's text. The focus is given even while the input box still holds
// the activation: the window passes it on once it is active again, and the
// list never sees a first letter that would jump to another entry.
void frmMain::TypeIntoText()
{
    FocusText();
    // A new data file's first entry holds the hint that tells how to name it.
    // Once it is named, the keys that follow are its text: selected, the hint
    // gives way to them instead of being pushed behind the first word (Esc
    // brings it back).
    if (Text1->toPlainText() == BoxText(fwGetMsg(127)))
        Text1->selectAll();
}

// No write-back first: the text box belongs to the entry that goes.
void frmMain::mEdit_DeleteSubject_Click()
{
    try {
        // The last entry of the data, not of the lines the filter shows.
        if (lstSections->AllCount() == 1) {
            fwMsgBox(131, MbIconExclamation);
            return;
        }
        const int lIndex = lstSections->ListIndex();
        if (lIndex < 0)
            return;
        const QString sName = lstSections->List(lIndex);
        const int lNext = lIndex > 0 ? lIndex - 1 : 0;
        if (fwMsgBox(121, MbYesNo | MbIconQuestion | MbDefButton2, {sName}) != IdYes)
            return;
        Sections().Remove(sName);
        lstSections->RemoveItem(lIndex);
        if (lstSections->ListCount() > 0)
            lstSections->SetListIndex(lNext);
        else
            ShowNoEntry(); // the filter hides every entry left
        UpdateState(true);
        // The text box showed the entry that went; the line above is chosen
        // in the list.
        FocusList();
    } catch (...) {
        fwErrShow(ClassName, QStringLiteral("Delete"));
    }
}

// The pop-up items run the menu commands, which report their own failures.
void frmMain::cList_New_Click()
{
    mEdit_New_Click();
}

void frmMain::cList_EditSubject_Click()
{
    mEdit_EditSubject_Click();
}

void frmMain::cList_DeleteSubject_Click()
{
    mEdit_DeleteSubject_Click();
}

// The clipboard commands work on the text box whichever control has the
// focus. A change they make is an edit like typing.
void frmMain::mEdit_Cut_Click()
{
    try {
        Text1->cut();
    } catch (...) {
    }
}

void frmMain::mEdit_Copy_Click()
{
    try {
        Text1->copy();
    } catch (...) {
    }
}

void frmMain::mEdit_Paste_Click()
{
    try {
        const QString sText = QGuiApplication::clipboard()->text();
        if (sText.isEmpty())
            return;
        QTextCursor cursor = Text1->textCursor();
        cursor.insertText(BoxText(sText));
        Text1->setTextCursor(cursor);
    } catch (...) {
    }
}

void frmMain::mEdit_Delete_Click()
{
    try {
        QTextCursor cursor = Text1->textCursor();
        if (!cursor.hasSelection())
            return;
        cursor.removeSelectedText();
        Text1->setTextCursor(cursor);
    } catch (...) {
    }
}

/*
 * Shows the program's modal dialogs and translates between the Windows-style codes of the seam and
 * Qt. Each request goes through fwModal(), which picks the installed handler or else the widget
 * one; the proxy repeats that choice on every call. Dialogs of the program's own are kept by name
 * in one table, which the widget handler searches in ShowForm, so they must be registered before
 * they are shown. The table and the installed pointer are shared without a lock.
 */
#include "mFwModal.h"

#include "tmfw/FwError.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QHash>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

using namespace tmfw;

namespace {

// Built on the first use, so a registration made by another file's static initialiser finds the
// table ready.
QHash<QString, FwFormRunner>& Forms()
{
    static QHash<QString, FwFormRunner> forms;
    return forms;
}

// Qt aborts the process when a widget is created without a QApplication; this check turns that
// into an error the caller can catch. It also throws when there is no application object or only a
// QCoreApplication.
void RequireWidgets()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw FwError(
            ErrInvalidCall,
            QStringLiteral("Ohne grafische Oberfläche kann kein Dialog angezeigt werden."));
}

// Windows line breaks in message texts read as one break on screen.
QString ScreenText(QString s)
{
    return s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

class WidgetModalHandler final : public IModalHandler
{
public:
    int MessageBox(const QString& sText, const QString& sTitle, int lStyle) override
    {
        RequireWidgets();
        // The active window becomes the parent, so the box stays in front of it; without an active
        // window the box stands alone.
        QMessageBox box(QApplication::activeWindow());
        box.setWindowTitle(sTitle);
        box.setText(ScreenText(sText));
        fwSetupMessageBox(box, lStyle);
        return fwAnswerOf(box.exec());
    }

    QString InputBox(const QString& sPrompt, const QString& sTitle,
                     const QString& sDefault) override
    {
        RequireWidgets();
        bool fOk = false;
        const QString s =
            QInputDialog::getText(QApplication::activeWindow(), sTitle, ScreenText(sPrompt),
                                  QLineEdit::Normal, sDefault, &fOk);
        // Cancel returns a null string. isEmpty() is true for it as well as for an emptied field,
        // so it cannot tell the two apart.
        return fOk ? s : QString();
    }

    QString FileDialog(bool fSave, const QString& sFolder, const QString& sFileName,
                       const QString& sTitle, const QString& sFilter, int lFlags,
                       QWidget* pOwner) override
    {
        RequireWidgets();
        // "Beschreibung|*.ext" becomes Qt's "Beschreibung (*.ext)"; the
        // description usually names the pattern already.
        QString sQtFilter;
        const QStringList parts = sFilter.split(QLatin1Char('|'));
        // The parts come in pairs of description and pattern; a last part without a partner is
        // skipped. "Daten (*.a)|*.a;*.b" becomes "Daten (*.a *.b)": the text before the first
        // bracket is kept and the semicolons turn into the spaces Qt expects.
        for (int i = 0; i + 1 < parts.size(); i += 2) {
            if (!sQtFilter.isEmpty())
                sQtFilter += QStringLiteral(";;");
            const QString sPattern =
                QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
            sQtFilter += parts[i].contains(QLatin1Char('('))
                             ? QStringLiteral("%1 (%2)").arg(
                                   parts[i].section(QLatin1Char('('), 0, 0).trimmed(), sPattern)
                             : QStringLiteral("%1 (%2)").arg(parts[i], sPattern);
        }
        QFileDialog dlg(pOwner ? pOwner : QApplication::activeWindow(), sTitle, sFolder, sQtFilter);
        dlg.setAcceptMode(fSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dlg.setFileMode((lFlags & OfnFileMustExist) ? QFileDialog::ExistingFile
                                                    : QFileDialog::AnyFile);
        // Qt's option is the negative of the flag: without OfnOverwritePrompt the dialog does not
        // ask before an existing file is chosen.
        dlg.setOption(QFileDialog::DontConfirmOverwrite, !(lFlags & OfnOverwritePrompt));
        if (fSave && parts.size() > 1) {
            // The suffix is added to a name typed without one. "*.qbx" gives "qbx"; "*.*" gives
            // "*", which is no suffix and is left out.
            const QString sExt = parts[1].section(QLatin1Char('.'), -1);
            if (!sExt.contains(QLatin1Char('*')))
                dlg.setDefaultSuffix(sExt);
        }
        if (!sFileName.isEmpty())
            dlg.selectFile(sFileName);
        // An accepted dialog with an empty selection counts as cancelled, because first() must not
        // be called on an empty list.
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return QString();
        return dlg.selectedFiles().first();
    }

    bool FontDialog(FontChoice& io) override
    {
        RequireWidgets();
        QFontDialog dlg(io.pOwner);
        dlg.setWindowTitle(io.sTitle);
        dlg.setCurrentFont(fwFontForDialog(io));
        // What the dialog shows selected, which is what OK without a change
        // hands back.
        const QFont offered = dlg.currentFont();
        if (dlg.exec() != QDialog::Accepted)
            return false;
        fwTakeFontAnswer(io, offered, dlg.selectedFont());
        // True means that OK was pressed, even when fwTakeFontAnswer left io as it was.
        return true;
    }

    int ShowForm(const QString& sFormName, QVariantMap& vData) override
    {
        const auto it = Forms().constFind(sFormName);
        if (it == Forms().constEnd())
            throw FwError(ErrInvalidCall,
                          QStringLiteral("Das Formular '%1' ist nicht vorhanden.").arg(sFormName));
        // The runner is called in place in the table, so its entry must not be replaced while the
        // dialog runs.
        return (*it)(vData);
    }
};

// Keeps no handler of its own. It must not be installed with fwSetModalHandler: fwModal() would
// then return the proxy and each call would recurse without end.
class ModalProxy final : public IModalHandler
{
public:
    int MessageBox(const QString& a, const QString& b, int c) override
    {
        return fwModal().MessageBox(a, b, c);
    }
    QString InputBox(const QString& a, const QString& b, const QString& c) override
    {
        return fwModal().InputBox(a, b, c);
    }
    QString FileDialog(bool a, const QString& b, const QString& c, const QString& d,
                       const QString& e, int f, QWidget* g) override
    {
        return fwModal().FileDialog(a, b, c, d, e, f, g);
    }
    bool FontDialog(FontChoice& io) override { return fwModal().FontDialog(io); }
    int ShowForm(const QString& a, QVariantMap& v) override { return fwModal().ShowForm(a, v); }
};

// Not owned: a handler must stay alive until another one or nullptr is installed.
IModalHandler* g_pInstalled = nullptr;

} // namespace

void fwSetupMessageBox(QMessageBox& box, int lStyle)
{
    // The icon is a number in bits 4 to 6, not a set of flags: 48 contains the bits of 16 and 32,
    // so the masked value is compared as a whole. Style 292 is 256 + 32 + 4: question icon, Yes
    // and No, second button as default.
    switch (lStyle & 0x70) {
    case MbIconStop:
        box.setIcon(QMessageBox::Critical);
        break;
    case MbIconQuestion:
        box.setIcon(QMessageBox::Question);
        break;
    case MbIconExclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case MbIconInformation:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    QList<QMessageBox::StandardButton> buttons;
    switch (lStyle & 0x7) {
    case MbOkCancel:
        buttons = {QMessageBox::Ok, QMessageBox::Cancel};
        break;
    case MbYesNoCancel:
        buttons = {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
        break;
    case MbYesNo:
        buttons = {QMessageBox::Yes, QMessageBox::No};
        break;
    // Plain OK ends here, and so does each button code not listed above.
    default:
        buttons = {QMessageBox::Ok};
        break;
    }
    // German texts of their own, each with a mnemonic of its own: Qt's
    // translation gives "Abbrechen" none, and without the translation
    // package the buttons would speak English.
    for (auto b : buttons) {
        // Adding a standard button and changing only its text keeps its role and the value exec()
        // returns, which fwAnswerOf depends on.
        QPushButton* pButton = box.addButton(b);
        switch (b) {
        case QMessageBox::Yes:
            pButton->setText(QStringLiteral("&Ja"));
            break;
        case QMessageBox::No:
            pButton->setText(QStringLiteral("&Nein"));
            break;
        case QMessageBox::Cancel:
            pButton->setText(QStringLiteral("&Abbrechen"));
            break;
        default:
            pButton->setText(QStringLiteral("OK"));
            break;
        }
    }
    // The size check keeps a box with a single button from reading past the list when the style
    // asks for the second one. For 308 the default is "Nein".
    const int lDefault = (lStyle & MbDefButton2) && buttons.size() > 1 ? 1 : 0;
    box.setDefaultButton(buttons.at(lDefault));
    // Esc answers Cancel where there is one. A box with only Yes and No cannot
    // be escaped: the user has to choose, and Esc never stands for either.
    if (buttons.contains(QMessageBox::Cancel))
        box.setEscapeButton(QMessageBox::Cancel);
    else if (buttons.size() == 1)
        box.setEscapeButton(buttons.first());
}

int fwAnswerOf(int lButton)
{
    switch (lButton) {
    case QMessageBox::Yes:
        return IdYes;
    case QMessageBox::No:
        return IdNo;
    case QMessageBox::Cancel:
        return IdCancel;
    default:
        return IdOk;
    }
}

// Builds the font from the choice, then searches the family's styles for the closest one and sets
// its name. The style bits are 4 italic, 8 bold and 16 underlined, the same as in
// fwTakeFontAnswer; both must change together.
QFont fwFontForDialog(const FontChoice& choice)
{
    QFont font(choice.sName, choice.lSize);
    const bool fBold = choice.lStyle & 8;
    const bool fItalic = choice.lStyle & 4;
    font.setBold(fBold);
    font.setItalic(fItalic);
    font.setUnderline(choice.lStyle & 16);
    // The family's own style nearest to the wish: the same slant, the
    // nearest weight, and of those the plainest (shortest) name, so that
    // "Book" wins over "Condensed".
    // The family as named when the database knows it by that name (one
    // foundry of several), else the one used in its place.
    const QString sFamily =
        QFontDatabase::styles(choice.sName).isEmpty() ? QFontInfo(font).family() : choice.sName;
    const int lWeight = fBold ? QFont::Bold : QFont::Normal;
    QString sBest;
    // Means something only once sBest is set; the empty sBest lets the first matching style in.
    int lBestDistance = 0;
    for (const QString& sStyle : QFontDatabase::styles(sFamily)) {
        if (QFontDatabase::italic(sFamily, sStyle) != fItalic)
            continue;
        // Some fonts mark a slanted style upright; its name still tells.
        const bool fNamedSlanted =
            sStyle.contains(QLatin1String("Italic")) || sStyle.contains(QLatin1String("Oblique"));
        // The 1000 exceeds the possible weight differences, so a style whose name contradicts its
        // slant wins only when no consistent one exists.
        const int lDistance = qAbs(QFontDatabase::weight(sFamily, sStyle) - lWeight) +
                              (fNamedSlanted != fItalic ? 1000 : 0);
        // With "Condensed" and "Book" both at distance 0, the four letters of "Book" beat nine,
        // whichever comes first.
        if (sBest.isEmpty() || lDistance < lBestDistance ||
            (lDistance == lBestDistance && sStyle.size() < sBest.size())) {
            sBest = sStyle;
            lBestDistance = lDistance;
        }
    }
    // When no style has the wanted slant, the font keeps just its bold and italic settings.
    if (!sBest.isEmpty())
        font.setStyleName(sBest);
    return font;
}

bool fwTakeFontAnswer(FontChoice& io, const QFont& offered, const QFont& chosen)
{
    // The comparison is with the font the dialog showed, not with io, since the dialog may show a
    // substitute for the family or style in io. Comparing with io would take that substitute for a
    // choice of the user.
    const bool fSame =
        chosen.family() == offered.family() && chosen.pointSizeF() == offered.pointSizeF() &&
        chosen.bold() == offered.bold() && chosen.italic() == offered.italic() &&
        chosen.underline() == offered.underline() && chosen.styleName() == offered.styleName();
    if (fSame)
        return false;
    io.sName = chosen.family();
    // Sizes are stored whole: 9.75 becomes 10. The lower bound of 1 also catches the -1 that
    // pointSizeF() gives for a font sized in pixels.
    io.lSize = qMax(1, qRound(chosen.pointSizeF()));
    // The style is rebuilt from nothing: bold and italic give 12, and other bits io had are
    // dropped.
    io.lStyle = (chosen.bold() ? 8 : 0) | (chosen.italic() ? 4 : 0) | (chosen.underline() ? 16 : 0);
    return true;
}

// The choice is made anew on each call, so callers should not keep the reference across
// fwSetModalHandler.
IModalHandler& fwModal()
{
    static WidgetModalHandler real;
    return g_pInstalled ? *g_pInstalled : real;
}

void fwSetModalHandler(IModalHandler* pHandler)
{
    g_pInstalled = pHandler;
}

IModalHandler* fwModalProxy()
{
    static ModalProxy proxy;
    return &proxy;
}

// A second registration under the same name replaces the first.
void fwRegisterForm(const QString& sFormName, FwFormRunner fnRun)
{
    Forms().insert(sFormName, std::move(fnRun));
}

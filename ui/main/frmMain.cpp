#include "frmMain.h"

#include "cuAppEx.h"
#include "cuDataFile.h"
#include "cuFilterEdit.h"
#include "cuFwTrayWrapper.h"
#include "cuNoteEdit.h"
#include "cuSectionList.h"
#include "mConst.h"
#include "mLineEnds.h"
#include "mReservedChars.h"
#include "muFwHlp.h"
#include "pApp.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSessionManager>
#include <QSplitter>
#include <QStyle>
#include <QTimer>

using namespace tmfw;

namespace {

const QString ClassName = QStringLiteral("frmMain");

} // namespace

frmMain::frmMain(QWidget* pParent) : QMainWindow(pParent)
{
    setObjectName(QStringLiteral("frmMain"));
    CreateControls();
    CreateMenus();
    Form_Load();
    CreateLock();
    SyncInit();
    CreateRecovery();
}

frmMain::~frmMain()
{
    // The controls go first and quietly: while they are torn down they must
    // not report focus changes or selections to a window that is half gone.
    for (QObject* p :
         {static_cast<QObject*>(Text1), static_cast<QObject*>(Text1->viewport()),
          static_cast<QObject*>(lstSections), static_cast<QObject*>(lstSections->viewport())})
        p->removeEventFilter(this);
    lstSections->disconnect(this);
    Text1->disconnect(this);
    // takeCentralWidget hands the splitter over to the caller, so it is deleted here, with both
    // panes, while the members of frmMain still exist. Left to the base class, it would be
    // destroyed after them.
    delete takeCentralWidget();
}

// ---------------------------------------------------------------- construction

int frmMain::Twips(int lTwips) const
{
    // A twip is 1/1440 inch, so at 96 dpi the 4515 twips of the left pane give 4515 * 96 / 1440 =
    // 301 pixels.
    return qRound(lTwips * logicalDpiX() / 1440.0);
}

void frmMain::CreateControls()
{
    setWindowTitle(qbx::AppTitle);
    QFont font(QStringLiteral("Segoe UI"));
    font.setPointSizeF(8.25);
    setFont(font);
    m_picIcon = QApplication::windowIcon();

    EO = new QSplitter(Qt::Horizontal, this);
    EO->setObjectName(QStringLiteral("EO"));
    EO->setChildrenCollapsible(false);
    EO->setHandleWidth(Twips(60));
    EO->setContentsMargins(Twips(90), Twips(90), Twips(90), Twips(90));

    // The left pane: the quick filter above the list.
    auto* pListPane = new QWidget(EO);
    pListPane->setObjectName(QStringLiteral("ListPane"));
    lstSections = new cuSectionList(pListPane);
    lstSections->setObjectName(QStringLiteral("lstSections"));
    // What a screen reader says of the controls that have no label of their own.
    lstSections->setAccessibleName(QStringLiteral("Betreffliste"));
    lstSections->setMinimumWidth(Twips(2000));
    CreateFilter(pListPane);

    Text1 = new cuNoteEdit(EO);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setAccessibleName(QStringLiteral("Text des Eintrags"));
    Text1->setMinimumWidth(Twips(2000));
    QFont textFont(QStringLiteral("Courier"));
    textFont.setPointSizeF(9.75);
    textFont.setStyleHint(QFont::TypeWriter);
    Text1->setFont(textFont);
    Text1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Text1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    EO->addWidget(pListPane);
    EO->addWidget(Text1);
    EO->setStretchFactor(0, 0);
    EO->setStretchFactor(1, 1);
    EO->setSizes({Twips(4515), Twips(4530)});
    setCentralWidget(EO);
    setTabOrder(txtFilter, lstSections);
    setTabOrder(lstSections, Text1);

    connect(EO, &QSplitter::splitterMoved, this, &frmMain::EO_Resize);
    connect(lstSections, &cuSectionList::Click, this, &frmMain::lstSections_Click);
    connect(lstSections, &cuSectionList::MouseUp, this, &frmMain::lstSections_MouseUp);
    connect(Text1, &QPlainTextEdit::textChanged, this, &frmMain::Text1_Change);
    // The window sees every key first (for Esc) and the focus leaving the text box.
    Text1->installEventFilter(this);
    Text1->viewport()->installEventFilter(this);
    lstSections->installEventFilter(this);
    lstSections->viewport()->installEventFilter(this);

    if (auto* pGui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(pGui, &QGuiApplication::commitDataRequest, this, &frmMain::CommitData);

    move(Twips(2760), Twips(2970));
    resize(Twips(9285), Twips(6495 + 180) + menuBar()->sizeHint().height());
    // The designed place assumes a large screen: on a small one (1024x600)
    // the window reached below its lower edge, the end of the list and of
    // the text out of reach.
    if (const QScreen* pScreen = screen()) {
        const int lTitle = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
        setGeometry(FitIntoScreen(geometry(), pScreen->availableGeometry(), lTitle + 4, 4));
    }
}

QRect frmMain::FitIntoScreen(const QRect& rWanted, const QRect& rScreen, int lTitle, int lBorder)
{
    const int lWidth = qMax(1, qMin(rWanted.width(), rScreen.width() - 2 * lBorder));
    const int lHeight = qMax(1, qMin(rWanted.height(), rScreen.height() - lTitle - lBorder));
    const int lLeft = qMax(rScreen.left() + lBorder,
                           qMin(rWanted.left(), rScreen.right() + 1 - lBorder - lWidth));
    const int lTop =
        qMax(rScreen.top() + lTitle, qMin(rWanted.top(), rScreen.bottom() + 1 - lBorder - lHeight));
    return QRect(lLeft, lTop, lWidth, lHeight);
}

void frmMain::CreateMenus()
{
    // A menu item named as designed, running fn when chosen.
    auto item = [this](QMenu* pMenu, const char* szName, const QString& sCaption,
                       void (frmMain::*fn)()) {
        QAction* p = pMenu->addAction(sCaption);
        p->setObjectName(QLatin1String(szName));
        if (fn)
            connect(p, &QAction::triggered, this, fn);
        return p;
    };
    auto bar = [](QMenu* pMenu, const char* szName) {
        pMenu->addSeparator()->setObjectName(QLatin1String(szName));
    };

    mFile = menuBar()->addMenu(QStringLiteral("&Datei"));
    mFile->setObjectName(QStringLiteral("mFile"));
    mFile_CreateNew =
        item(mFile, "mFile_CreateNew", QStringLiteral("&Neu"), &frmMain::mFile_CreateNew_Click);
    mFile_Open = item(mFile, "mFile_Open", QStringLiteral("&Öffnen"), &frmMain::mFile_Open_Click);
    mFile_Save =
        item(mFile, "mFile_Save", QStringLiteral("&Speichern"), &frmMain::mFile_Save_Click);
    mFile_SaveAs = item(mFile, "mFile_SaveAs", QStringLiteral("Speichern &unter ..."),
                        &frmMain::mFile_SaveAs_Click);
    bar(mFile, "mFile_Bar0");
    mFile_OpenUncrypted =
        item(mFile, "mFile_OpenUncrypted", QStringLiteral("&Klartextdatei öffnen"),
             &frmMain::mFile_OpenUncrypted_Click);
    mFile_SaveUncrypted =
        item(mFile, "mFile_SaveUncrypted", QStringLiteral("&Im Klartext speichern"),
             &frmMain::mFile_SaveUncrypted_Click);
    QAction* pRecentBar = mFile->addSeparator();
    pRecentBar->setObjectName(QStringLiteral("mFile_Recent_0"));
    pRecentBar->setVisible(false);
    mFile_Recent.append(pRecentBar);
    for (int i = 1; i <= 12; ++i) {
        QAction* p = mFile->addAction(QString());
        p->setObjectName(QStringLiteral("mFile_Recent_%1").arg(i));
        p->setVisible(false);
        connect(p, &QAction::triggered, this, [this, i] { mFile_Recent_Click(i); });
        mFile_Recent.append(p);
    }
    bar(mFile, "mFile_Bar1");
    mFile_Lock = item(mFile, "mFile_Lock", QStringLiteral("S&perren"), &frmMain::mFile_Lock_Click);
    mFile_Lock->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    mFile_Quit = item(mFile, "mFile_Quit", QStringLiteral("&Beenden"), &frmMain::mFile_Quit_Click);

    mEdit = menuBar()->addMenu(QStringLiteral("&Bearbeiten"));
    mEdit->setObjectName(QStringLiteral("mEdit"));
    mEdit_Undo = item(mEdit, "mEdit_Undo", QStringLiteral("&Rückgängig        Esc"),
                      &frmMain::mEdit_Undo_Click);
    bar(mEdit, "mEdit_Bar0");
    mEdit_Cut = item(mEdit, "mEdit_Cut", QStringLiteral("&Ausschneiden    Strg+X"),
                     &frmMain::mEdit_Cut_Click);
    mEdit_Copy = item(mEdit, "mEdit_Copy", QStringLiteral("&Kopieren            Strg+C"),
                      &frmMain::mEdit_Copy_Click);
    mEdit_Paste = item(mEdit, "mEdit_Paste", QStringLiteral("&Einfügen            Strg+V"),
                       &frmMain::mEdit_Paste_Click);
    mEdit_Delete = item(mEdit, "mEdit_Delete", QStringLiteral("&Löschen             Entf"),
                        &frmMain::mEdit_Delete_Click);
    bar(mEdit, "mEdit_Bar1");
    mEdit_EditSubject = item(mEdit, "mEdit_EditSubject", QStringLiteral("&Betreffzeile ändern"),
                             &frmMain::mEdit_EditSubject_Click);
    bar(mEdit, "mEdit_Bar2");
    mEdit_DeleteSubject = item(mEdit, "mEdit_DeleteSubject", QStringLiteral("Eintrag &löschen"),
                               &frmMain::mEdit_DeleteSubject_Click);
    mEdit_New =
        item(mEdit, "mEdit_New", QStringLiteral("Eintrag &erstellen"), &frmMain::mEdit_New_Click);
    // The enabling of the clipboard items is shown fresh whenever the menu opens.
    connect(mEdit, &QMenu::aboutToShow, this, &frmMain::SetEditMenu);

    mView = menuBar()->addMenu(QStringLiteral("&Ansicht"));
    mView->setObjectName(QStringLiteral("mView"));
    mView_Font = mView->addMenu(QStringLiteral("&Schriftart"));
    mView_Font->setObjectName(QStringLiteral("mView_Font"));
    mView_Font_List = item(mView_Font, "mView_Font_List", QStringLiteral("&Liste"),
                           &frmMain::mView_Font_List_Click);
    mView_Font_Textbox = item(mView_Font, "mView_Font_Textbox", QStringLiteral("&Textbox"),
                              &frmMain::mView_Font_Textbox_Click);

    mExtras = menuBar()->addMenu(QStringLiteral("&Extras"));
    mExtras->setObjectName(QStringLiteral("mExtras"));
    mExtras_EditPW =
        item(mExtras, "mExtras_EditPW", QStringLiteral("&Verschlüsselungskennwort ändern"),
             &frmMain::mExtras_EditPW_Click);
    bar(mExtras, "mExtras_Bar0");
    mExtras_Find =
        item(mExtras, "mExtras_Find", QStringLiteral("&Suchen"), &frmMain::mExtras_Find_Click);
    bar(mExtras, "mExtras_Bar1");
    mExtras_Options = mExtras->addMenu(QStringLiteral("&Optionen"));
    mExtras_Options->setObjectName(QStringLiteral("mExtras_Options"));
    mExtras_Options_Tray =
        item(mExtras_Options, "mExtras_Options_Tray",
             QStringLiteral("Beim &Minimieren in den Infobereich verschieben"), nullptr);
    mExtras_Options_Tray->setCheckable(true);
    connect(mExtras_Options_Tray, &QAction::triggered, this, &frmMain::mExtras_Options_Tray_Click);
    bar(mExtras_Options, "mExtras_Options_Bar0");
    mExtras_Options_Security = item(mExtras_Options, "mExtras_Options_Security",
                                    QStringLiteral("&Sperre und Zwischenablage ..."),
                                    &frmMain::mExtras_Options_Security_Click);

    mHelp = menuBar()->addMenu(QStringLiteral("&?"));
    mHelp->setObjectName(QStringLiteral("mHelp"));
    mHelp_Help = item(mHelp, "mHelp_Help", QStringLiteral("&Hilfe"), &frmMain::mHelp_Help_Click);
    bar(mHelp, "mHelp_Bar0");
    mHelp_Info = item(mHelp, "mHelp_Info", QStringLiteral("&Info"), &frmMain::mHelp_Info_Click);

    cList = new QMenu(this);
    cList->setObjectName(QStringLiteral("cList"));
    cList_EditSubject = item(cList, "cList_EditSubject", QStringLiteral("Betreff &ändern"),
                             &frmMain::cList_EditSubject_Click);
    cList_New =
        item(cList, "cList_New", QStringLiteral("&Neuer Eintrag"), &frmMain::cList_New_Click);
    bar(cList, "cList_Bar0");
    cList_DeleteSubject = item(cList, "cList_DeleteSubject", QStringLiteral("&Löschen"),
                               &frmMain::cList_DeleteSubject_Click);
    bar(cList, "cList_Bar1");
    cList_Find = item(cList, "cList_Find", QStringLiteral("&Suchen"), &frmMain::cList_Find_Click);

    // Standard keys beside the captions. A key runs its item: it does nothing
    // while the item is disabled, and the command writes back first as from
    // the menu.
    mFile_Open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    mFile_Save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    mFile_SaveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    mFile_Quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    mEdit_EditSubject->setShortcut(QKeySequence(Qt::Key_F2));
    mEdit_DeleteSubject->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    mEdit_New->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    mExtras_Find->setShortcut(QKeySequence(Qt::Key_F3));
    mHelp_Help->setShortcut(QKeySequence(Qt::Key_F1));
    actFilter = new QAction(QStringLiteral("Filtern"), this);
    actFilter->setObjectName(QStringLiteral("actFilter"));
    actFilter->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    addAction(actFilter);
    connect(actFilter, &QAction::triggered, this, &frmMain::actFilter_Click);

    cTray = new QMenu(this);
    cTray->setObjectName(QStringLiteral("cTray"));
    cTray_Restore = item(cTray, "cTray_Restore", QStringLiteral("&Wiederherstellen"),
                         &frmMain::cTray_Restore_Click);
    cTray_Lock = item(cTray, "cTray_Lock", QStringLiteral("S&perren"), &frmMain::mFile_Lock_Click);
    bar(cTray, "cTray_Bar0");
    cTray_Quit =
        item(cTray, "cTray_Quit", QStringLiteral("Quillbox! &beenden"), &frmMain::cTray_Quit_Click);
    cTray->setDefaultAction(cTray_Restore);
}

// Each step reports its own failure and loading goes on with the next.
void frmMain::Form_Load()
{
    const QString sProc = QStringLiteral("Form_Load");
    try {
        ITrayIcon& tray = fwFramework().Settings().TrayIcon();
        tray.SetToolTip(qbx::AppTitle);
        tray.SetIconSource(&m_picIcon);
        m_Tray = std::make_unique<cuFwTrayWrapper>();
        m_Tray->Init(this, &tray, true);
        // The icon's menu, also for notification areas that show it themselves.
        tray.SetContextMenu(cTray);
        connect(m_Tray.get(), &cuFwTrayWrapper::ShowMenu, this, &frmMain::m_Tray_ShowMenu);
    } catch (...) {
        fwErrShow(ClassName, sProc);
    }
    m_sFontListCaption = mView_Font_List->text();
    m_sFontTextboxCaption = mView_Font_Textbox->text();
    try {
        TheAppEx().FormPos().Attach(this, objectName());
    } catch (...) {
        fwErrShow(ClassName, sProc);
    }
    try {
        FillList();
    } catch (...) {
        fwErrShow(ClassName, sProc);
    }
    // Once the window is up: its message stands in front of the window.
    QTimer::singleShot(0, this, [this] {
        try {
            WatchDataFileLock();
            SayIfNotWritable();
        } catch (...) {
            fwErrShow(ClassName, QStringLiteral("Form_Load"));
        }
    });
    try {
        RegRead();
    } catch (...) {
        fwErrShow(ClassName, sProc);
    }
    try {
        IRecentFiles& recent = TheAppEx().RecentFiles();
        recent.SetMaxCount(12);
        recent.AttachMenu(mFile_Recent);
        recent.Refresh();
    } catch (...) {
        fwErrShow(ClassName, sProc);
    }
}

// ---------------------------------------------------------------- list and editor

cuDataFileSections& frmMain::Sections() const
{
    // The data file is asked for at each call and not remembered, so the result follows a change
    // to another file. A reference obtained here should not be kept across such a change.
    cuDataFile* pData = TheApp().DataFile();
    if (!pData)
        throw FwError(ErrInvalidCall, QStringLiteral("Es ist keine Datendatei geöffnet."));
    return pData->Sections();
}

void frmMain::FillList()
{
    try {
        // All lines in one batch, sorted once by collation keys.
        const cuDataFileSections& sections = Sections();
        // Other data: the filter typed for the old ones goes.
        ClearFilterQuietly();
        // The two vectors run in parallel: position i in both stands for the same entry. The
        // second holds addresses of the entries in the data, not copies, so it must be filled from
        // references, as this loop does.
        std::vector<qbx::cuSubjectKey> vLines;
        std::vector<const cuDataFileSection*> vEntries;
        vLines.reserve(size_t(sections.Count()));
        vEntries.reserve(size_t(sections.Count()));
        for (const cuDataFileSection& entry : sections) {
            vLines.emplace_back(entry.Name());
            vEntries.push_back(&entry);
        }
        lstSections->SetItems(std::move(vLines), vEntries);
        // Selecting the first line raises Click, and lstSections_Click then loads that entry's
        // text into the box.
        lstSections->SetListIndex(0);
        UpdateState(false);
        // Another data file may be open now.
        WatchDataFile();
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("FillList"));
    }
}

// Finds the entry by the subject shown in the selected line, so the line and the entry's name must
// agree; a line left behind by a renamed entry leads nowhere. With no selection (index -1) it
// throws. The result refers to the live entry, and SetValue on it changes the data.
cuDataFileSection& frmMain::CurrentSection()
{
    try {
        const int lIndex = lstSections->ListIndex();
        if (lIndex < 0)
            throw FwError(ErrInvalidCall, QStringLiteral("Es ist kein Eintrag ausgewählt."));
        return Sections().Item(lstSections->List(lIndex));
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("CurrentSection"));
    }
}

// True means sText was fine and is untouched. False means it has been altered in place, such as
// "[a]" to "{a}", and the caller has to show or use the new text; a second check of that text then
// passes.
bool frmMain::CheckReservedChars(QString& sText)
{
    try {
        if (!qbx::HasReservedChars(sText))
            return true;
        // When the program ends unasked no message may hold it up, but the characters are replaced
        // all the same.
        if (!m_fEndUnasked)
            fwMsgBox(133, MbIconExclamation);
        sText = qbx::ReplaceReservedChars(sText);
        return false;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("CheckReservedChars"));
    }
}

bool frmMain::CheckSubjectLine(QString& sSubject)
{
    try {
        const qbx::eSubjectFault eFault = qbx::SubjectFault(sSubject);
        // Blanks alone make an invisible line in the list.
        if (eFault == qbx::eSubjectFault::BlankOnly) {
            sSubject.clear();
            fwMsgBox(133, MbIconExclamation, {}, qbx::SubjectFaultText(eFault));
            return false;
        }
        // "Bank" and "Bank " would look like one entry twice.
        if (eFault == qbx::eSubjectFault::OuterBlanks) {
            sSubject = qbx::TrimSubject(sSubject);
            fwMsgBox(133, MbIconExclamation, {},
                     QStringLiteral("Leerzeichen am Anfang und am Ende der Betreffzeile wurden "
                                    "entfernt."));
            return false;
        }
        if (eFault != qbx::eSubjectFault::LineBreak && eFault != qbx::eSubjectFault::ControlChar)
            return CheckReservedChars(sSubject);
        // A pasted line break would split the entry line in the file.
        QString sPrompt = qbx::SubjectFaultText(eFault) +
                          QStringLiteral(" Zeilenumbrüche und Steuerzeichen wurden durch "
                                         "Leerzeichen ersetzt.");
        if (qbx::HasReservedChars(sSubject))
            sPrompt += QStringLiteral(" Eckige Klammern wurden durch geschweifte ersetzt.");
        if (qbx::TrimSubject(sSubject) != sSubject)
            sPrompt += QStringLiteral(" Leerzeichen am Anfang und am Ende wurden entfernt.");
        sSubject = qbx::MendSubject(sSubject);
        fwMsgBox(133, MbIconExclamation, {}, sPrompt);
        return false;
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("CheckSubjectLine"));
    }
}

void frmMain::lstSections_Click()
{
    if (Locked())
        return;
    m_fLoading = true;
    try {
        Text1->setPlainText(BoxText(CurrentSection().Value()));
        Text1->setReadOnly(false);
        // Choosing a line, by mouse or by key, leaves the focus where it is:
        // after a click the arrows walk on through the list, and Enter or Tab
        // goes into the text (docs/main-window.md, "Where the focus goes").
    } catch (...) {
        m_fLoading = false;
        fwErrShow(ClassName, QStringLiteral("lstSections_Click"));
        return;
    }
    m_fLoading = false;
}

void frmMain::lstSections_MouseUp(Qt::MouseButton eButton, const QPoint& ptGlobal)
{
    SetEditMenu();
    if (eButton == Qt::RightButton)
        cList->popup(ptGlobal);
}

void frmMain::FocusList()
{
    lstSections->setFocus(Qt::OtherFocusReason);
}

void frmMain::FocusText()
{
    // A text box closed to typing (no line shown) is no place for the keys.
    if (Text1->isReadOnly())
        FocusList();
    else
        Text1->setFocus(Qt::OtherFocusReason);
}

void frmMain::Text1_Change()
{
    if (m_fLoading)
        return;
    m_fTextChanged = true;
    UpdateState(true);
}

QString frmMain::BoxText(const QString& sEntryText)
{
    return qbx::EntryTextToLf(sEntryText);
}

QString frmMain::EntryText(const QString& sBoxText)
{
    return qbx::EntryTextFromLf(sBoxText);
}

// The text exactly as typed: the plain-text form of the document would turn
// no-break spaces into blanks.
QString frmMain::Text1_RawText() const
{
    QString s = Text1->document()->toRawText();
    // In its raw form the document separates paragraphs with U+2029, which must become "\n" to be
    // comparable with BoxText and convertible by EntryText.
    s.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return s;
}

bool frmMain::Text1_Validate()
{
    // Locked, the text box is empty and its text is sealed with the rest.
    if (Locked())
        return true;
    try {
        // The filter hides every entry: the empty text box belongs to none.
        if (lstSections->ListIndex() < 0 && !m_fTextChanged)
            return true;
        QString sText = Text1_RawText();
        if (!CheckReservedChars(sText)) {
            // Not m_fLoading: the corrected text counts as typed.
            Text1->setPlainText(sText);
            Text1->moveCursor(QTextCursor::End);
            Text1->setFocus(Qt::OtherFocusReason);
            return false;
        }
        cuDataFileSection& entry = CurrentSection();
        // A text whose line ends alone differ is the same text.
        if (sText != BoxText(entry.Value()))
            entry.SetValue(EntryText(sText));
        m_fTextChanged = false;
        return true;
    } catch (...) {
        fwErrShow(ClassName, QStringLiteral("Text1_Validate"));
        return false;
    }
}

// The focus leaves the text box for another control of the window: the
// pending edit goes into the entry before that control acts, so a click into
// the list writes back before it selects another line.
void frmMain::Text1_FocusOut()
{
    if (Locked())
        return;
    if (!qbx::HasReservedChars(Text1_RawText())) {
        Text1_Validate();
        return;
    }
    // Refused. Message 133 waits until the focus change is over, and the click
    // that started it is kept from the list.
    m_fBlockListMouse = true;
    QTimer::singleShot(0, this, [this] {
        Text1_Validate();
        Text1->setFocus(Qt::OtherFocusReason);
        m_fBlockListMouse = false;
    });
}

// Goes back to the text stored in the entry, so it drops everything typed since the last
// write-back rather than a single step. setPlainText also empties the box's own undo history.
void frmMain::mEdit_Undo_Click()
{
    try {
        if (fwMsgBox(120, MbYesNo | MbIconQuestion) != IdYes)
            return;
        m_fLoading = true;
        try {
            Text1->setPlainText(BoxText(CurrentSection().Value()));
            m_fTextChanged = false;
            UpdateState(false);
        } catch (...) {
            // The flag is cleared before the error goes to the outer handler, so it is not still
            // set while the message is on screen.
            m_fLoading = false;
            throw;
        }
        m_fLoading = false;
    } catch (...) {
        fwErrShow(ClassName, QStringLiteral("mEdit_Undo"));
    }
}

void frmMain::UpdateState(bool fChanged)
{
    if (fChanged) {
        m_fChanged = true;
        // Not restarted by every key: steady typing without a pause is
        // written too, each change at most a moment after it was made.
        if (m_pRecoveryTimer && !m_pRecoveryTimer->isActive())
            m_pRecoveryTimer->start();
        if (m_pAutoSaveTimer && m_security.fAutoSave)
            m_pAutoSaveTimer->start();
    }
    try {
        setWindowTitle(qbx::AppTitle + QStringLiteral(" - ") + TheApp().DataFilename() +
                       (m_fChanged ? QStringLiteral(" *") : QString()));
    } catch (...) {
    }
    mEdit_Undo->setEnabled(m_fTextChanged);
    mFile_Save->setEnabled(m_fChanged || m_fTextChanged);
    mFile_Lock->setEnabled(CanLock());
    cTray_Lock->setEnabled(CanLock());
    SetEditMenu();
}

void frmMain::SetEditMenu()
{
    const bool fSelection = Text1->textCursor().hasSelection();
    mEdit_Cut->setEnabled(fSelection);
    mEdit_Copy->setEnabled(fSelection);
    mEdit_Delete->setEnabled(fSelection);
    // Pasting stays off unless the clipboard holds text, and also when reading the clipboard
    // throws. focusWidget names the control that last had the focus in this window, so the text
    // box is still found while a menu is open.
    bool fPaste = false;
    try {
        if (!isVisible() || focusWidget() == Text1)
            if (QClipboard* pClipboard = QGuiApplication::clipboard())
                fPaste = !pClipboard->text().isEmpty();
    } catch (...) {
    }
    mEdit_Paste->setEnabled(fPaste);
}

// Returning true ends an event here; whatever reaches the last line goes on to its control.
// FocusOut is among the latter, so the text box still learns that it has lost the focus.
bool frmMain::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    const QEvent::Type eType = pEvent->type();
    if (eType == QEvent::ShortcutOverride && pWatched == Text1) {
        // Strg+Entf deletes the entry, as its menu item shows, also from the
        // text box, which would otherwise keep the key to delete a word.
        const auto* pKey = static_cast<QKeyEvent*>(pEvent);
        if (pKey->key() == Qt::Key_Delete && pKey->modifiers() == Qt::ControlModifier) {
            // An override left unaccepted tells Qt that no control claims the key, so it is
            // matched against the shortcuts and runs mEdit_DeleteSubject. Returning true keeps the
            // box from seeing the event and accepting it.
            pEvent->ignore();
            return true;
        }
    } else if (eType == QEvent::KeyPress && (pWatched == Text1 || pWatched == lstSections)) {
        const auto* pKey = static_cast<QKeyEvent*>(pEvent);
        // Esc is taken only while an edit is pending; at other times it passes on to the control.
        if (pKey->key() == Qt::Key_Escape && m_fTextChanged) {
            mEdit_Undo_Click();
            return true;
        }
        // Enter in the list goes to the text of the selected line, as Tab does.
        if (pWatched == lstSections &&
            (pKey->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier)).toInt() == 0 &&
            (pKey->key() == Qt::Key_Return || pKey->key() == Qt::Key_Enter) &&
            lstSections->ListIndex() >= 0) {
            // Enter on the number pad carries KeypadModifier, which the test masks out, so both
            // Enter keys work. With Shift, Ctrl or Alt, or with no line selected, the key goes on
            // to the list.
            Text1->setFocus(Qt::TabFocusReason);
            return true;
        }
    } else if (eType == QEvent::FocusOut && pWatched == Text1) {
        // Another window, a popup or the menu bar takes the focus just for a while, so the edit
        // stays pending. Writing back then could bring up message 133 merely because the user
        // switched windows or opened a menu.
        switch (static_cast<QFocusEvent*>(pEvent)->reason()) {
        case Qt::ActiveWindowFocusReason:
        case Qt::PopupFocusReason:
        case Qt::MenuBarFocusReason:
            break;
        default:
            // Only a control of this window takes the focus from the text box here.
            if (isVisible())
                Text1_FocusOut();
            break;
        }
    } else if (pWatched == lstSections->viewport() && m_fBlockListMouse &&
               (eType == QEvent::MouseButtonPress || eType == QEvent::MouseButtonDblClick ||
                eType == QEvent::MouseButtonRelease)) {
        // Press, double click and release are swallowed together, so the list keeps its line until
        // the refused text has been dealt with.
        return true;
    } else if (pWatched == Text1->viewport() && eType == QEvent::MouseButtonRelease) {
        // The release may have ended a selection made with the mouse, so Cut, Copy and Delete are
        // enabled or disabled to match.
        SetEditMenu();
    }
    return QMainWindow::eventFilter(pWatched, pEvent);
}

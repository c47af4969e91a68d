// The program's help window: the HTML manual in a text browser, one window per
// owner, not modal, reused while the owner lives.
#include "ScreenFit.h"
#include "Services.h"

#include <QApplication>
#include <QFileInfo>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>

namespace tmfw {

namespace {

class Help final : public IHelp
{
public:
    ~Help() override
    {
        // Widgets cannot be torn down once the application is gone; the ending
        // process takes them then.
        if (!QCoreApplication::instance())
            return;
        for (const QPointer<QWidget>& p : std::as_const(m_vWindows))
            delete p.data();
    }

    void ShowHelp(QWidget* pOwner, const QString& sHelpFile, const QString& sTopic, int) override
    {
        const QFileInfo fi(sHelpFile);
        if (sHelpFile.isEmpty() || !fi.isFile())
            throw FwError(
                ErrFileNotFound,
                QStringLiteral("Die Hilfedatei '%1' wurde nicht gefunden.").arg(sHelpFile),
                QStringLiteral("tmFwHlp40.Help"));
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            throw FwError(ErrInvalidCall,
                          QStringLiteral("Ohne grafische Oberfläche kann keine Hilfe angezeigt "
                                         "werden."),
                          QStringLiteral("tmFwHlp40.Help"));

        QWidget* pWindow = m_vWindows.value(pOwner);
        QTextBrowser* pBrowser = pWindow ? pWindow->findChild<QTextBrowser*>() : nullptr;
        if (!pBrowser) {
            pWindow = NewWindow(pOwner);
            pBrowser = pWindow->findChild<QTextBrowser*>();
        }
        const QUrl url = QUrl::fromLocalFile(fi.absoluteFilePath());
        if (pBrowser->source() != url)
            pBrowser->setSource(url);
        else
            pBrowser->reload();
        if (!sTopic.isEmpty())
            pBrowser->scrollToAnchor(sTopic);
        const QString sDocTitle = pBrowser->documentTitle();
        pWindow->setWindowTitle(sDocTitle.isEmpty() ? QStringLiteral("Hilfe") : sDocTitle);
        pWindow->show();
        pWindow->raise();
        pWindow->activateWindow();
    }

    void CloseHelp(QWidget* pOwner) override
    {
        if (QWidget* pWindow = m_vWindows.value(pOwner))
            pWindow->close();
    }

private:
    QWidget* NewWindow(QWidget* pOwner)
    {
        // No Qt parent: a help window in front of the main window all the time
        // would hide what the manual explains. It goes with its owner instead.
        // A main window, so that a screen reader meets a window named by its
        // title, not a nameless filler.
        auto* pWindow = new QMainWindow(nullptr);
        pWindow->setAttribute(Qt::WA_QuitOnClose, false);
        auto* pBrowser = new QTextBrowser(pWindow);
        pBrowser->setObjectName(QStringLiteral("txtHelp"));
        pBrowser->setOpenExternalLinks(true);
        // A screen reader names the page, not one nameless text; Tab walks
        // its links and Enter follows one.
        pBrowser->setAccessibleName(QStringLiteral("Hilfetext"));
        pBrowser->setTextInteractionFlags(Qt::TextBrowserInteraction);
        pBrowser->setFocusPolicy(Qt::StrongFocus);
        pWindow->setCentralWidget(pBrowser);
        // Esc and Strg+W close the window, as in other help and document
        // windows; the browser itself keeps neither key.
        for (const QKeySequence& key :
             {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
            auto* pClose = new QShortcut(key, pWindow);
            pClose->setContext(Qt::WindowShortcut);
            QObject::connect(pClose, &QShortcut::activated, pWindow, &QWidget::close);
        }
        QSize size(800, 600);
        // Wholly on the owner's screen, in its middle: the window manager
        // may not place a new window at all.
        if (QScreen* pScreen = pOwner ? pOwner->screen() : QGuiApplication::primaryScreen()) {
            size = size.boundedTo(pScreen->availableSize() * 9 / 10);
            QRect r(QPoint(), size);
            r.moveCenter(pScreen->availableGeometry().center());
            pWindow->setGeometry(FitToScreen(r, QMargins(8, 32, 8, 8)));
        } else {
            pWindow->resize(size);
        }
        if (pOwner)
            QObject::connect(pOwner, &QObject::destroyed, pWindow, [this, pOwner, pWindow] {
                m_vWindows.remove(pOwner);
                pWindow->deleteLater();
            });
        m_vWindows.insert(pOwner, pWindow);
        return pWindow;
    }

    QHash<QWidget*, QPointer<QWidget>> m_vWindows;
};

} // namespace

std::unique_ptr<IHelp> NewHelp()
{
    return std::make_unique<Help>();
}

} // namespace tmfw

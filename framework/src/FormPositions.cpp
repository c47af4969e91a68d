// Keeps the position and size of top-level windows in the registry, below the
// location key and the window's name: "Left", "Top", "Width", "Height" in
// pixels and "Maximized" (1 or 0), all numbers.
#include "FrameworkApp.h"
#include "ScreenFit.h"
#include "Services.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <functional>

namespace tmfw {

namespace {

// Sits on one window and reports when it closes. The first show is noted so
// that a window that was never on screen does not store its made-up geometry.
class CloseWatcher final : public QObject
{
public:
    CloseWatcher(QWidget* pWindow, std::function<void(QWidget*)> fnStore)
        : QObject(pWindow), m_fnStore(std::move(fnStore))
    {
        m_fShown = pWindow->isVisible();
        pWindow->installEventFilter(this);
    }

    void SetStore(std::function<void(QWidget*)> fn) { m_fnStore = std::move(fn); }

protected:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::Show)
            m_fShown = true;
        else if (pEvent->type() == QEvent::Close && m_fShown)
            m_fnStore(static_cast<QWidget*>(pObject));
        return false;
    }

private:
    std::function<void(QWidget*)> m_fnStore;
    bool m_fShown = false;
};

// Room for what the window manager puts around the window: the title bar
// above (with the close box) and the borders. A window not yet shown has no
// frame to measure, so a typical one is assumed.
QMargins FrameOf(const QWidget* pWindow)
{
    const QRect rFrame = pWindow->frameGeometry();
    const QRect rClient = pWindow->geometry();
    QMargins m(rClient.left() - rFrame.left(), rClient.top() - rFrame.top(),
               rFrame.right() - rClient.right(), rFrame.bottom() - rClient.bottom());
    if (m.top() < 32)
        m = QMargins(qMax(m.left(), 8), 32, qMax(m.right(), 8), qMax(m.bottom(), 8));
    return m;
}

// The screen a stored window rectangle belongs to: the one it covers most;
// when it covers none (a monitor that was removed), the primary screen.
QScreen* ScreenOf(const QRect& r)
{
    QScreen* pBest = nullptr;
    qint64 lBest = 0;
    for (QScreen* pScreen : QGuiApplication::screens()) {
        const QRect rHit = pScreen->availableGeometry().intersected(r);
        const qint64 lArea = qint64(rHit.width()) * rHit.height();
        if (!rHit.isEmpty() && lArea > lBest) {
            lBest = lArea;
            pBest = pScreen;
        }
    }
    return pBest ? pBest : QGuiApplication::primaryScreen();
}

bool OnAnyScreen(const QRect& r)
{
    for (QScreen* pScreen : QGuiApplication::screens())
        if (pScreen->geometry().intersects(r))
            return true;
    return false;
}

} // namespace

// The stored client rectangle r fitted to the screen it opens on (a smaller
// screen, another scale factor, a removed monitor): no larger than the
// screen's free area less the frame, and moved so that the whole frame, the
// title bar and its close box included, lies on that screen.
QRect FitToScreen(QRect r, const QMargins& frame)
{
    QScreen* pScreen = ScreenOf(r.marginsAdded(frame));
    if (!pScreen)
        return r;
    const QRect rRoom = pScreen->availableGeometry().marginsRemoved(frame);
    if (rRoom.isEmpty())
        return r;
    r.setSize(r.size().boundedTo(rRoom.size()));
    if (r.right() > rRoom.right())
        r.moveRight(rRoom.right());
    if (r.bottom() > rRoom.bottom())
        r.moveBottom(rRoom.bottom());
    if (r.left() < rRoom.left())
        r.moveLeft(rRoom.left());
    if (r.top() < rRoom.top())
        r.moveTop(rRoom.top());
    return r;
}

namespace {

class FormPositions final : public IFormPositions
{
public:
    explicit FormPositions(FrameworkApp& app) : m_app(app) {}

    ~FormPositions() override
    {
        // A window that outlives the framework must not call back into it.
        for (const QPointer<CloseWatcher>& p : std::as_const(m_vWatchers))
            delete p.data();
    }

    // Option A keeps the position, option B the size (and the maximised state).
    void SetOptionA(bool f) override { m_fPosition = f; }
    void SetOptionB(bool f) override { m_fSize = f; }

    void SetLocation(quint32 eHKey, const QString& sKeyPath, int) override
    {
        m_eHKey = eHKey;
        m_sKeyPath = sKeyPath;
    }

    void Attach(QWidget* pWindow, const QString& sWindowName) override
    {
        if (!pWindow || sWindowName.isEmpty() || m_sKeyPath.isEmpty())
            return;
        const QString sKey =
            m_app.StringToolsService().EnsureTrailing(m_sKeyPath, QStringLiteral("\\")) +
            sWindowName + QLatin1Char('\\');
        Restore(pWindow, sKey);
        m_vWatchers.removeIf([](const QPointer<CloseWatcher>& p) { return p.isNull(); });
        auto fnStore = [this, sKey](QWidget* p) { Store(p, sKey); };
        // findChild would take any child for a watcher: the class has no
        // meta-object of its own.
        CloseWatcher* pOld = nullptr;
        for (QObject* p : pWindow->children())
            if ((pOld = dynamic_cast<CloseWatcher*>(p)))
                break;
        if (pOld)
            pOld->SetStore(fnStore);
        else
            m_vWatchers.append(new CloseWatcher(pWindow, fnStore));
    }

private:
    int ReadNumber(const QString& sPath, bool& fFound)
    {
        const QVariant v = m_app.RegistryService().ReadValue(sPath, m_eHKey, QVariant());
        fFound = fFound && v.typeId() == QMetaType::Int;
        return v.toInt();
    }

    void Restore(QWidget* pWindow, const QString& sKey)
    {
        bool fSize = m_fSize;
        const QSize size(ReadNumber(sKey + QStringLiteral("Width"), fSize),
                         ReadNumber(sKey + QStringLiteral("Height"), fSize));
        bool fPos = m_fPosition;
        const QPoint pos(ReadNumber(sKey + QStringLiteral("Left"), fPos),
                         ReadNumber(sKey + QStringLiteral("Top"), fPos));
        bool fMax = m_fSize;
        const bool fMaximized = ReadNumber(sKey + QStringLiteral("Maximized"), fMax) != 0;

        QRect r = pWindow->geometry();
        if (fSize && size.width() > 0 && size.height() > 0)
            r.setSize(size.expandedTo(pWindow->minimumSize()).boundedTo(pWindow->maximumSize()));
        // A position on no screen at all (a monitor that was removed) is not
        // taken; the window stays where it would open without one.
        if (fPos && OnAnyScreen(QRect(pos, r.size())))
            r.moveTopLeft(pos);
        // The designed geometry too, when nothing is stored (the first start):
        // a window designed for a larger screen must not open partly off a
        // small one.
        pWindow->setGeometry(FitToScreen(r, FrameOf(pWindow)));
        if (fMax && fMaximized)
            pWindow->setWindowState(pWindow->windowState() | Qt::WindowMaximized);
    }

    void Store(QWidget* pWindow, const QString& sKey)
    {
        // Storing is a courtesy; a failure must not keep the window from closing.
        try {
            const bool fMaximized = pWindow->isMaximized() || pWindow->isFullScreen();
            QRect r = pWindow->geometry();
            if (fMaximized && pWindow->normalGeometry().isValid())
                r = pWindow->normalGeometry();
            IRegistry& reg = m_app.RegistryService();
            auto write = [&](const QString& sName, int l) {
                reg.WriteValue(sKey + sName, l, m_eHKey, RegDword);
            };
            if (m_fPosition) {
                write(QStringLiteral("Left"), r.left());
                write(QStringLiteral("Top"), r.top());
            }
            if (m_fSize) {
                write(QStringLiteral("Width"), r.width());
                write(QStringLiteral("Height"), r.height());
                write(QStringLiteral("Maximized"), fMaximized ? 1 : 0);
            }
        } catch (...) {
        }
    }

    FrameworkApp& m_app;
    bool m_fPosition = true;
    bool m_fSize = true;
    quint32 m_eHKey = HKEY_CURRENT_USER;
    QString m_sKeyPath;
    QList<QPointer<CloseWatcher>> m_vWatchers;
};

} // namespace

std::unique_ptr<IFormPositions> NewFormPositions(FrameworkApp& app)
{
    return std::make_unique<FormPositions>(app);
}

} // namespace tmfw

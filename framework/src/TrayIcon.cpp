// The notification-area icon. Where the desktop offers no notification area the
// icon is never reported as shown, so a window is never hidden behind an icon
// that nobody can see.
#include "Services.h"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QWidget>

namespace tmfw {

namespace {

constexpr int ButtonLeft = 1;
constexpr int ButtonRight = 2;

class TrayIcon final : public ITrayIcon
{
public:
    ~TrayIcon() override
    {
        // Without the application the platform's tray is gone too; the icon is
        // then left to the ending process rather than torn down half-way.
        if (QCoreApplication::instance())
            delete m_pIcon;
    }

    void SetToolTip(const QString& s) override
    {
        m_sToolTip = s;
        if (m_pIcon)
            m_pIcon->setToolTip(s);
    }

    void SetIconSource(const QIcon* pIcon) override
    {
        m_icon = pIcon ? *pIcon : QIcon();
        if (m_pIcon)
            m_pIcon->setIcon(EffectiveIcon());
    }

    void SetForm(QWidget* pOwner) override { m_pOwner = pOwner; }

    bool TrayAvailable() const override
    {
        return qobject_cast<QApplication*>(QCoreApplication::instance()) &&
               QSystemTrayIcon::isSystemTrayAvailable();
    }

    bool Visible() const override { return m_pIcon && m_pIcon->isVisible(); }

    void Show() override
    {
        if (!TrayAvailable() || !Icon())
            return;
        m_pIcon->show();
    }

    void Hide() override
    {
        if (m_pIcon)
            m_pIcon->hide();
    }

    bool CanShowBalloon() const override
    {
        return TrayAvailable() && QSystemTrayIcon::supportsMessages();
    }

    void ShowBalloon(const QString& sText, const QString& sTitle, int lIcon,
                     int lTimeoutMs) override
    {
        if (!CanShowBalloon() || !Icon())
            return;
        QSystemTrayIcon::MessageIcon eIcon = QSystemTrayIcon::NoIcon;
        switch (lIcon) {
        case 1:
            eIcon = QSystemTrayIcon::Information;
            break;
        case 2:
            eIcon = QSystemTrayIcon::Warning;
            break;
        case 3:
            eIcon = QSystemTrayIcon::Critical;
            break;
        default:
            break;
        }
        m_pIcon->showMessage(sTitle, sText, eIcon, lTimeoutMs);
    }

    void SetDblClickHandler(std::function<void(int)> fn) override { m_fnDblClick = std::move(fn); }
    void SetMouseUpHandler(std::function<void(int)> fn) override { m_fnMouseUp = std::move(fn); }

    void SetContextMenu(QMenu* pMenu) override
    {
        m_pMenu = pMenu;
        if (m_pIcon)
            m_pIcon->setContextMenu(pMenu);
    }

private:
    // Made on first need: a QSystemTrayIcon wants a running widget application.
    QSystemTrayIcon* Icon()
    {
        if (m_pIcon)
            return m_pIcon;
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return nullptr;
        m_pIcon = new QSystemTrayIcon;
        m_pIcon->setToolTip(m_sToolTip);
        m_pIcon->setIcon(EffectiveIcon());
        if (m_pMenu)
            m_pIcon->setContextMenu(m_pMenu);
        QObject::connect(m_pIcon, &QSystemTrayIcon::activated, m_pIcon,
                         [this](QSystemTrayIcon::ActivationReason eReason) { Activated(eReason); });
        return m_pIcon;
    }

    // An icon without a picture is invisible in most notification areas.
    QIcon EffectiveIcon() const
    {
        if (!m_icon.isNull())
            return m_icon;
        if (m_pOwner && !m_pOwner->windowIcon().isNull())
            return m_pOwner->windowIcon();
        if (!QApplication::windowIcon().isNull())
            return QApplication::windowIcon();
        return QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
    }

    void Activated(QSystemTrayIcon::ActivationReason eReason)
    {
        // The handlers are the program's event handlers and report their own
        // failures; nothing may unwind through Qt's event loop.
        try {
            if (eReason == QSystemTrayIcon::DoubleClick && m_fnDblClick)
                m_fnDblClick(ButtonLeft);
            else if (eReason == QSystemTrayIcon::Trigger && m_fnMouseUp)
                m_fnMouseUp(ButtonLeft);
            else if (eReason == QSystemTrayIcon::Context && m_fnMouseUp && !m_pMenu)
                m_fnMouseUp(ButtonRight);
        } catch (...) {
        }
    }

    QSystemTrayIcon* m_pIcon = nullptr;
    QString m_sToolTip;
    QIcon m_icon;
    QPointer<QWidget> m_pOwner;
    std::function<void(int)> m_fnDblClick;
    std::function<void(int)> m_fnMouseUp;
    QPointer<QMenu> m_pMenu;
};

} // namespace

std::unique_ptr<ITrayIcon> NewTrayIcon()
{
    return std::make_unique<TrayIcon>();
}

} // namespace tmfw

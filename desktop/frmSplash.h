// The information window: icon, title and version of the program, its
// copyright notice, two notes to the user, a link to the maker's web site and
// one for writing to the maker's support.
#pragma once

#include "mForms.h"

#include <QDialog>
#include <QIcon>
#include <QVariantMap>

#include <memory>

class QFrame;
class QLabel;
class QPushButton;
class QUrl;

class frmSplash : public QDialog
{
    Q_OBJECT
public:
    explicit frmSplash(QWidget* pOwner = nullptr);

    // Called once before the window is shown. A null pIcon hides the icon and
    // moves title and version to its place; fNoCopyrightInfo hides the two
    // notes and shortens the window; sURL and sEMail replace the texts of the
    // two links when they are not empty.
    void pubInit(const QIcon& pIcon, bool fNoCopyrightInfo, const QString& sURL,
                 const QString& sEMail);

    // "Version " major.minor.revision, the revision with at least three digits;
    // " (Beta)" follows for a revision of 900 or more.
    static QString VersionText(int lMajor, int lMinor, int lRevision);

    // Makes the modal seam able to show the window as form "frmSplash". The
    // values of its QVariantMap: "pIcon" (QIcon), "fNoCopyrightInfo" (bool),
    // "sURL", "sEMail" (texts) and "oOwner" (the owner window as QObject*).
    // The window is shown modally over its owner and gone when the call returns.
    static void Register();
    // The window as the seam's runner prepares it, before it is shown.
    static std::unique_ptr<frmSplash> FromForm(const qbx::SplashForm& form);
    static std::unique_ptr<frmSplash> FromFormData(const QVariantMap& vData);

    // A length in twips as pixels on this window's screen.
    int TwipsX(int lTwips) const;
    int TwipsY(int lTwips) const;

    QLabel* picIcon = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* lblWeb = nullptr;
    QLabel* lblMail = nullptr;
    QFrame* fraAbout = nullptr;
    QFrame* fraCopyright = nullptr;
    QFrame* fraButton = nullptr;
    QLabel* lbInfo[2] = {nullptr, nullptr};
    QLabel* lblCopyright = nullptr;
    QPushButton* cmdOK = nullptr;

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    void Place(QWidget* pWidget, int lLeft, int lTop, int lWidth, int lHeight);
    QFrame* NewFrame(QWidget* pParent);
    void AddSeparator(QFrame* pFrame);
    void FitToText(QLabel* pLabel);
    void Grow(QWidget* pWidget, int lBy);
    void FitHeight();
    static void OpenLink(const QUrl& url);
    // The address behind one of the two links.
    QUrl LinkUrl(const QLabel* pLink) const;

    double m_dDpiX = 96.0;
    double m_dDpiY = 96.0;
};

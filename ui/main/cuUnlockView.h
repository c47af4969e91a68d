// What the main window shows while the program is locked, in place of the
// list and the text box: the data file's path, a password field, "Entsperren"
// and "Beenden". The window does the unlocking; the view only asks.
#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class cuPasswordEdit;

class cuUnlockView : public QWidget
{
    Q_OBJECT

public:
    explicit cuUnlockView(QWidget* pParent = nullptr);

    // Shows the path, empties the field and puts the focus into it.
    void Start(const QString& sDataFile);
    // After a wrong password: the typed text selected for retyping.
    void SelectPassword();
    // A copy of the typed password that the caller wipes; the field keeps it.
    QString Password() const;
    // Overwrites and empties the field; "Entsperren" is off until typing.
    void Wipe();
    // The path as the view shows it: a break allowed after every slash.
    static QString WrappablePath(const QString& sPath);

    QLabel* lblPath = nullptr;
    cuPasswordEdit* txtPW = nullptr;
    QPushButton* cmdUnlock = nullptr;
    QPushButton* cmdQuit = nullptr;

signals:
    void Unlock();
    void Quit();

private:
    void ShowPath();
    QString m_sDataFile;
};

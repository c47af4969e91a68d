// The window shown when the framework cannot be started.
#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class fuFwCore : public QDialog
{
    Q_OBJECT
public:
    explicit fuFwCore(QWidget* pParent = nullptr);

    // Caption "Tessmark Framework Fehler Nr. <number>", text "Quelle: <source>",
    // two line breaks, the description.
    void SetError(int lNumber, const QString& sSource, const QString& sDescription);

    QString ErrorText() const;

    QPlainTextEdit* Text1 = nullptr;
    QPushButton* cmdQuit = nullptr;
    QLabel* lblWeb = nullptr;
    QLabel* lblMail = nullptr;

private:
    void OpenLink(const QString& sTarget);
};

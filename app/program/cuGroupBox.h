// A group box that leaves Enter to the dialog. Some platform themes (GTK's
// among them) name Enter and Return as keys that press a button, and a
// QGroupBox then takes them for its check box even when it has none: an Enter
// typed in a field inside the box never reached the dialog's default button.
#pragma once

#include <QGroupBox>

class cuGroupBox : public QGroupBox
{
    Q_OBJECT
public:
    explicit cuGroupBox(QWidget* pParent = nullptr);
    explicit cuGroupBox(const QString& sTitle, QWidget* pParent = nullptr);

protected:
    bool event(QEvent* e) override;
};

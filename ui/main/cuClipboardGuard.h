// Keeps note texts that the program put on the clipboard from staying there.
// Every copy or cut from the text box is marked for clipboard histories
// (x-kde-passwordManagerHint = secret) and with a mark of this process; the
// guard takes such a text off the clipboard after a time, when the program
// locks and when it ends, but only while the clipboard still holds that very
// text: what the user copied elsewhere since is never touched.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

class QMimeData;

class cuClipboardGuard : public QObject
{
    Q_OBJECT

public:
    // The format clipboard histories (Klipper and others) read, and its value.
    static const QString HintFormat;
    static const QByteArray HintSecret;

    explicit cuClipboardGuard(QObject* pParent = nullptr);
    // Clears, as the program ends.
    ~cuClipboardGuard() override;

    // Marks data the program puts on the clipboard as a secret of this process.
    static void MarkSecret(QMimeData& data);

    // Seconds a copied text stays; 0 keeps it until the lock or the end.
    void SetSeconds(int lSeconds);
    int Seconds() const { return m_lSeconds; }

    // Takes the copied text off the clipboard now, if it is still there, and
    // the program's selection (the middle-click one) with it.
    void Clear();
    // True while a copied text is watched (for the tests and the status).
    bool Watching() const { return !m_sText.isEmpty(); }

private:
    void Clipboard_Changed();
    void Forget();
    static bool IsOurs(const QMimeData* pData);

    QString m_sText;
    QTimer m_timer;
    int m_lSeconds = 20;
};

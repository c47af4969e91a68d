// Keeps note texts that the program put on the clipboard from staying there.
// Every copy or cut from the text box is marked for clipboard histories
// (x-kde-passwordManagerHint = secret, CopyQ's application/x-copyq-hidden = 1)
// and with a mark of this process; the guard takes such a text off the
// clipboard after a time and when the program locks, but only while the
// clipboard still holds that very text: what the user copied elsewhere since
// is never touched.
//
// Taking it off means putting an empty clipboard of ours in its place and
// holding it until another program takes the clipboard: a clipboard that has
// no owner is what Parcellite, Diodon and xfce4-clipman fill again with the
// last text they saw, which would be the note. At the end the program gives
// up what it still holds, the empty clipboard included, so that nothing of it
// is handed to a clipboard manager to keep.
#pragma once

#include <QByteArray>
#include <QMimeData>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class cuClipboardGuard : public QObject
{
    Q_OBJECT

public:
    // The format clipboard histories (Klipper and others) read, and its value.
    static const QString HintFormat;
    static const QByteArray HintSecret;
    // CopyQ's own mark of an item it keeps out of sight, and its value.
    static const QString CopyQHiddenFormat;
    static const QByteArray CopyQHidden;

    explicit cuClipboardGuard(QObject* pParent = nullptr);
    // Gives up what it still holds, as the program ends (End).
    ~cuClipboardGuard() override;

    // Marks data the program puts on the clipboard as a secret of this process.
    static void MarkSecret(QMimeData& data);

    // Seconds a copied text stays; 0 keeps it until the lock or the end.
    void SetSeconds(int lSeconds);
    int Seconds() const { return m_lSeconds; }

    // Takes the copied text off the clipboard now, if it is still there, and
    // the program's selection (the middle-click one) with it, and holds an
    // empty one of ours in their place.
    void Clear();
    // As the program ends: clears as above and gives up ownership of the
    // empty clipboard, so that nothing is handed over.
    void End();
    // True while a copied text is watched (for the tests and the status).
    bool Watching() const { return !m_sText.isEmpty(); }
    // True while the program holds the empty clipboard (or selection) that
    // replaced a copied text.
    bool HoldsEmpty(bool fSelection = false) const;

private:
    void Clipboard_Changed();
    void Forget();
    void HoldEmpty(bool fSelection);
    static bool IsOurs(const QMimeData* pData);

    QString m_sText;
    // The empty data put in place of a copied text, while the clipboard holds
    // them (it deletes them when another program takes it).
    QPointer<QMimeData> m_pEmpty;
    QPointer<QMimeData> m_pEmptySelection;
    QTimer m_timer;
    int m_lSeconds = 20;
};

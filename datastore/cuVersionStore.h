// The versions of data files this user recently read or wrote, kept as their
// bytes stand on disk (enciphered: the store holds nothing in the clear). A
// conflict copy or another machine's file is merged three-way only against the
// version both sides were made from; the store is where that version is found
// when neither the open document nor the ".bak" beside the file still holds it.
//
// It lives in $XDG_STATE_HOME/quillbox/versions/ (mode 0700, files 0600), out
// of the data file's folder, which a sync tool carries to other machines. A
// file is named by the data file's key and the version's id. Bounded: a few
// versions per data file, a total size, an age; what is beyond goes at the
// next keep. Nothing there is read or removed through a link, nor a file of
// another user.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

class cuVersionStore
{
public:
    struct Limits
    {
        int lPerFile = 6;                      // versions of one data file
        qint64 lTotalBytes = 48LL << 20;       // all versions together
        qint64 lVersionBytes = 16LL << 20;     // a larger version is not kept
        qint64 lMaxAgeSecs = 30LL * 24 * 3600; // older ones go
    };

    cuVersionStore() = default;
    explicit cuVersionStore(const Limits& limits) : m_limits(limits) {}

    // $XDG_STATE_HOME/quillbox/versions
    static QString Folder();

    // Keeps content as a version of sDataFile, when its header carries an id,
    // then drops what is beyond the bounds at dNow. Raises nothing: the store
    // is a help for merges, never the reason a save or an open fails.
    void Keep(const QString& sDataFile, const QByteArray& content,
              const QDateTime& dNow = QDateTime::currentDateTimeUtc()) const;
    // The bytes kept of the version with the 16-byte id (of any data file),
    // empty when none.
    QByteArray Find(const QByteArray& id) const;
    // Drops versions beyond the bounds at dNow.
    void Prune(const QDateTime& dNow) const;
    // Versions larger than this are not kept.
    qint64 LargestKept() const { return m_limits.lVersionBytes; }

private:
    Limits m_limits;
};

// The recovery file of a data file: the unsaved changes of the open data,
// kept so that a crash, a kill or a power cut loses nothing typed more than a
// moment before. It is a data file of its own, sealed with the open file's key
// as a save seals it (no password on disk, no clear text), beside a copy of
// the version the changes started from (the base of the merge that restores
// them), and a line naming the data file it belongs to.
//
// It lives in $XDG_STATE_HOME/quillbox/ (~/.local/state/quillbox/ when that is
// not set; mode 0700), never in the data file's folder, which a sync tool may
// carry to other machines. Its name is a hash of the data file's path.
#pragma once

#include <QByteArray>
#include <QString>

class cuRecoveryFile
{
public:
    explicit cuRecoveryFile(const QString& sDataFile);

    // The folder of every recovery file.
    static QString Folder();
    // The key a data file's files there are named by: a hash of its path
    // (two names of one file share it).
    static QString KeyOf(const QString& sDataFile);
    // The sealed state, its base and the owner line.
    QString Path() const { return m_sStem + QStringLiteral(".qbx"); }
    QString BasePath() const { return m_sStem + QStringLiteral(".base.qbx"); }
    QString OwnerPath() const { return m_sStem + QStringLiteral(".owner"); }

    // Replaces what is kept (each file written atomically, readable by the
    // writer only); an empty base is none (a new file). fWithBase false
    // writes the state alone and leaves the base and owner line written
    // before.
    void Write(const QByteArray& state, const QByteArray& base, bool fWithBase = true) const;
    bool Exists() const;

    // What lies there for the data file. sWhy, when not empty, says in German
    // why it is not this data file's (another file's, another user's, not a
    // regular file): it is left as it is then.
    struct Found
    {
        QByteArray state;
        QByteArray base;
        QString sWhy;
    };
    Found Read() const;
    // Removes the recovery file, its base and its owner line.
    void Remove() const;

private:
    QString m_sDataFile;
    QString m_sStem;
};

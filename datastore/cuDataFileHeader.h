// The file header of a data file: 1224 bytes in the clear before the sealed
// body, one byte per character of Windows-1252 (docs/file-format.md). This is
// the only place that knows its seven fields, their widths, its versions, its
// checksum and the password verifier it carries.
//
// Field widths: banner 198, fill 213, verifier length 2, fill 180, verifier
// 392, salt 10, fill 229 (ending in CR LF; version 2 keeps its checksum in
// the 32 characters before that CR LF).
//
// Version 1: the verifier is Argon2id of the password itself ("a2id:...").
// Version 2: the verifier is split from the password's master key, from
// which the body key is split too ("a2kdf:..."), and a keyed checksum covers
// every other byte of the header. Every save writes version 2.
//
// The version identity: every save writes a random 128-bit id of the version,
// the id of a version merged into it and the ids of the nine versions before
// it, nearest first, into the first characters of the two fill fields
// ("qbxid:" own, merged and three ancestors in the second, "qbxan:" six more
// in the first; 32 hex digits each, ":" between, zeros for none). Two
// versions made apart from one are joined by any id both name, however many
// saves each side made since (up to nine). The envelope
// authenticates the whole header, so an id cannot be changed without the body
// failing to open. Older builds keep the header as they read it; a file
// without the mark has no identity.
#pragma once

#include "tmfw/Framework.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>

class cuDataFileHeader
{
public:
    static constexpr int Length = 1224;

    // The record before any header was made or read: seven fields of NUL
    // characters, IsPresent() false.
    cuDataFileHeader();

    // A new header: the banner, random fill and a random salt, no verifier.
    static cuDataFileHeader Create();
    // The header at the start of a data file's bytes (shorter bytes are
    // filled with blanks, so a damaged file still has a record to show).
    static cuDataFileHeader FromBytes(QByteArrayView content);

    bool IsPresent() const { return m_fPresent; }
    // The header as 1224 characters, and as the bytes a save writes.
    QString Text() const;
    QByteArray Bytes() const;

    QString Salt() const { return m_vFields[FldSalt]; }
    // The verifier as stored; raises 13 (type mismatch) when the length field
    // holds no number.
    QString StoredVerifier() const;
    // 2 with the checksum and the verifier split from the master key, 1 before.
    int Version() const;
    // Writes the verifier of the current kind for sPassword and the checksum:
    // the header becomes one of version 2.
    void SetVerifier(const QString& sPassword);
    // Whether sPassword is the password the verifier was made of; an empty
    // verifier accepts any (the body then decides).
    bool Accepts(const QString& sPassword) const;
    // The 16-byte salt of the master key for a header of version 2, empty for
    // an older one (its body keeps its own kind until the next real save).
    QByteArray SealSalt() const;

    // The 16-byte id of the version this header was saved with, and of the
    // version that save was made from; empty when the header carries none
    // (an older file, a new header, the parent of a file's first version).
    QByteArray VersionId() const;
    QByteArray ParentId() const;
    // The versions this one was made from, nearest first (the parent first),
    // at most MaxAncestors.
    static constexpr int MaxAncestors = 9;
    QList<QByteArray> AncestorIds() const;
    // The version merged into the one this header was saved with (a conflict
    // copy folded in, another machine's file), empty when none.
    QByteArray MergedId() const;
    // Marks the header as that of a new version made from this one (and from
    // merged, when not empty): the id becomes the parent, a random id the
    // version's own. A header of version 2 gets its checksum anew.
    void StampNewVersion(const QByteArray& merged = {});

    // What the verifier says of its one-way function.
    struct VerifierInfo
    {
        bool fReadable = false;
        bool fArgon2id = false;
        quint32 lPasses = 0;
        quint32 lMemKiB = 0;
    };
    VerifierInfo DescribeVerifier() const;

    // The verifier of a password under a header's 10-character salt, as every
    // save writes it: "a2kdf:<passes>:<KiB>:" and 64 hex digits.
    static QString PWVerifier(const QString& sPassword, const QString& sSalt);
    // The verifier of the same kind as a stored one (version 1 keeps its own).
    static QString PWVerifier(const QString& sPassword, const QString& sSalt,
                              const QString& sStoredVerifier);

    // Whether a file's bytes begin with a header (else they are a plain text
    // form: blanks, empty lines or a byte-order mark, then "[" or some lines
    // of header text and an entry line).
    static bool Starts(QByteArrayView content);
    // Refuses, before a password is asked for, a header that cannot be read
    // or was changed, and a body that is missing, cut short or not ours.
    static void Check(const QByteArray& content, const QString& sPath);
    // Says what a file that is no readable data file is made of.
    [[noreturn]] static void RaiseNotADataFile(const QByteArray& content, const QString& sPath);

private:
    enum Field
    {
        FldBanner = 0,
        FldFill1,
        FldVerifierLength,
        FldFill2,
        FldVerifier,
        FldSalt,
        FldFill3
    };
    static constexpr std::array<int, 7> Widths = {198, 213, 2, 180, 392, 10, 229};
    // The checksum: 32 hex digits in the last field, just before its CR LF.
    static constexpr int ChecksumOffset = 1190;
    static constexpr int ChecksumLength = 32;
    void UpdateChecksum();

    void SetFields(const QString& sText);
    static QString Banner();
    static QByteArray MasterSalt(const QString& sSalt);
    static QByteArray Checksum(QByteArrayView header);
    static int VerifierVersion(const QString& sVerifier);
    static QString PWVerifierV1(const QString& sPassword, const QString& sSalt);
    static bool IsTextFormWithLeadingLines(QByteArrayView s);
    [[noreturn]] static void RaiseDamaged(const QString& sPath, const QString& sWhy);

    std::array<QString, 7> m_vFields;
    bool m_fPresent = false;
};

// The document: the one object that opens, creates, saves, imports and exports
// data files. It holds the current data file object, its path, the file header
// record with the password verifier and the current password.
//
// A data file is the 1224-byte header in the clear followed by the text form
// sealed with StringTools.KeyedTransform (docs/file-format.md). A file whose
// first non-blank character is "[" is a plain text form, read without a
// password. Every open, import or save that fails leaves the document as it
// was before the call.
#pragma once

#include "cuDataFile.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <memory>

class pDataFileParser
{
public:
    pDataFileParser();
    ~pDataFileParser();
    pDataFileParser(const pDataFileParser&) = delete;
    pDataFileParser& operator=(const pDataFileParser&) = delete;

    // nullptr before the first successful open, creation or import.
    cuDataFile* DataFile() const { return m_pDataFile.get(); }

    QString DataFilename() const { return m_sDataFilename; }
    void SetDataFilename(const QString& s) { m_sDataFilename = s; }

    // The current password ("" when none). Setting it renews the verifier in
    // the header record (creating a header first when there is none yet).
    QString PW() const;
    void SetPW(const QString& s);

    // Asks for a new data file's path and password and creates it; its path,
    // or "" when the user cancelled.
    QString NewFile();
    // True when a data file is open afterwards or when the user asked for a new
    // data file instead (fCreateNewDataFile is then true). A name that does not
    // exist creates a new data file under it.
    bool OpenFile(const QString& sName, bool& fCreateNewDataFile);
    // Imports a plain text file; the header record and password stay.
    bool OpenUncryptedFile(const QString& sName);
    // Writes header and sealed text form to DataFilename, after copying the old
    // file to its ".bak" when fWithBackup. Raises qbx::ErrDataFileReplaced
    // when the file on disk was replaced since it was read or last written,
    // unless fOverwriteReplaced.
    void SaveFile(bool fWithBackup, bool fOverwriteReplaced = false);
    // Writes the plain-text form (with separator lines) to sName.
    void SaveFileAsText(const QString& sName);

    // The one-way verifier of a password under a header's 10-character salt:
    // "a2id:2:65536:" and 64 hex digits of Argon2id.
    static QString PWVerifier(const QString& sPassword, const QString& sSalt);

    // The current data came from, or were last saved as, header and sealed body.
    bool IsEnciphered() const { return m_fEnciphered; }
    // The header record's text form, 1224 characters.
    QString HeaderText() const { return UDT2Header(); }

private:
    // The password's UTF-8 bytes; never shared, wiped when replaced or released.
    class cuSecret
    {
    public:
        cuSecret() = default;
        cuSecret(const cuSecret& o);
        cuSecret& operator=(const cuSecret& o);
        ~cuSecret() { Wipe(); }
        void Assign(const QString& s);
        void Wipe();
        bool IsEmpty() const { return m_bytes.isEmpty(); }
        QString Text() const { return QString::fromUtf8(m_bytes); }

    private:
        QByteArray m_bytes;
    };

    // The seven fields of the header, as characters of Windows-1252.
    struct HeaderRecord
    {
        std::array<QString, 7> vFields;
        bool fPresent = false; // created or read, not the initial NUL record
    };

    // What a failed open or save puts back.
    struct State
    {
        QString sDataFilename;
        HeaderRecord header;
        cuSecret pw;
        bool fEnciphered = false;
    };

    bool OpenFileEx(const QString& sName, bool& fCreateNewDataFile, bool fReplaceExisting);
    QString PWQuery(int eMode, const QString& sVerifier, const QString& sSalt, bool fAllowBrowse,
                    QString& sOtherFile, bool& fCreateNewDataFile);
    void CreateHeader();
    void ReadHeader(const QString& sHeader);
    void Header2UDT(const QString& sText);
    QString UDT2Header() const;
    static bool HasHeader(const QByteArray& content);
    QString StoredVerifier() const;

    State SaveState() const;
    void RestoreState(const State& st);

    std::unique_ptr<cuDataFile> m_pDataFile;
    QString m_sDataFilename;
    HeaderRecord m_header;
    cuSecret m_pw;
    bool m_fEnciphered = false;
};

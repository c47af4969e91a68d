/*
 * Implements the string, path, file and keyed-text services behind one interface. The text and
 * path helpers work directly on their arguments, while file access goes to fileio, character
 * conversion to codec and keyed work to KeyedTransform. The single piece of state is the transform
 * object, which calls on the same service share.
 */
#include "FileIO.h"
#include "KeyedTransform.h"
#include "Services.h"
#include "TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace tmfw {

namespace {

class StringTools final : public IStringTools
{
public:
    // Empty text stays empty, so with "/" a missing folder does not turn into the root; "/a"
    // becomes "/a/" and "/a/" is left alone.
    QString EnsureTrailing(const QString& sText, const QString& sTrail) override
    {
        if (sText.isEmpty() || sText.endsWith(sTrail))
            return sText;
        return sText + sTrail;
    }

    void AppendWithSeparator(QString& sTarget, const QString& sText, const QString& sSeparator,
                             bool fSkipEmpty) override
    {
        if (fSkipEmpty && sText.isEmpty())
            return;
        // The first item gets no separator in front. With ";" and fSkipEmpty off, an empty item
        // appended to "a" gives "a;", but one appended to an empty target leaves no trace.
        if (sTarget.isEmpty())
            sTarget = sText;
        else
            sTarget += sSeparator + sText;
    }

    QString Enclose(const QString& sText, const QString& sPair) override
    {
        // The first character of sPair opens and the second closes: "x" with "[]" gives "[x]". A
        // pair of one character adds nothing at the end.
        return sPair.left(1) + sText + sPair.mid(1, 1);
    }

    // Each end is stripped independently, so "[x" also yields "x", and at most one character goes
    // from either side.
    QString StripEnclosure(const QString& sText, const QString& sPair) override
    {
        QString s = sText;
        if (sPair.size() >= 1 && s.startsWith(sPair[0]))
            s.remove(0, 1);
        // Tests the already shortened s rather than sText: a lone quote with a pair of two quotes
        // is removed at the start and leaves nothing to chop.
        if (sPair.size() >= 2 && s.endsWith(sPair[1]))
            s.chop(1);
        return s;
    }

    QByteArray KeyedTransform(const QByteArray& text, const QString& sKey,
                              const QByteArray& context, const QByteArray& masterSalt) override
    {
        return m_transform.Transform(text, sKey, context, masterSalt);
    }

    // The result is a view and owns no bytes, so it may be used just as long as the buffer behind
    // it stays alive and unchanged.
    QByteArrayView KeyedOpenInPlace(QByteArray& data, qsizetype lOffset, const QString& sKey,
                                    const QByteArray& context) override
    {
        return m_transform.OpenInPlace(data, lOffset, sKey, context);
    }

    bool KeyedSealInPlace(QByteArray& data, const QByteArray& prefix, const QString& sKey,
                          const QByteArray& context, const QByteArray& masterSalt) override
    {
        return m_transform.SealInPlace(data, prefix, sKey, context, masterSalt);
    }

    QByteArray KeyedVerifier(const QString& sKey, const QByteArray& masterSalt) override
    {
        return m_transform.Verifier(sKey, masterSalt);
    }

    bool IsKeyedEnvelope(const QByteArray& text) override
    {
        // The tmfw:: prefix is needed because inside this class the bare name means the method
        // KeyedTransform, not the type.
        return tmfw::KeyedTransform::IsEnvelope(text);
    }

    KeyedEnvelopeInfo DescribeKeyedEnvelope(const QByteArray& text) override
    {
        return tmfw::KeyedTransform::Describe(text);
    }

    void ClearKeyCache() override { m_transform.ClearCache(); }

    // The count is asked of the type, not of m_transform, so it is not tied to this service
    // object.
    quint64 KeyDerivations() const override { return tmfw::KeyedTransform::DerivationCount(); }

    bool FileExists(const QString& sPath) override
    {
        if (sPath.isEmpty())
            return false;
        const QFileInfo fi(sPath);
        // Anything that exists and is no folder counts, devices included; a link whose target is
        // gone does not.
        return fi.exists() && !fi.isDir();
    }

    bool SameFile(const QString& sPath1, const QString& sPath2) override
    {
        if (sPath1.isEmpty() || sPath2.isEmpty())
            return false;
        // Existing files are the same when they are one file on disk, whatever
        // links or letter case lead there; names that differ only in case are
        // two files on Linux.
        struct stat st1, st2;
        const bool fExists1 = ::stat(QFile::encodeName(sPath1).constData(), &st1) == 0;
        const bool fExists2 = ::stat(QFile::encodeName(sPath2).constData(), &st2) == 0;
        // Inode numbers are unique only within one file system, so the device has to match as
        // well.
        if (fExists1 && fExists2)
            return st1.st_dev == st2.st_dev && st1.st_ino == st2.st_ino;
        // A path that resolves and one that does not cannot be the same file.
        if (fExists1 != fExists2)
            return false;
        // With neither file reachable only the spelling is left: "/a/b/../c" equals "/a/c", but
        // links are not resolved and letter case counts.
        return QDir::cleanPath(QFileInfo(sPath1).absoluteFilePath()) ==
               QDir::cleanPath(QFileInfo(sPath2).absoluteFilePath());
    }

    bool FolderExists(const QString& sPath) override
    {
        return !sPath.isEmpty() && QFileInfo(sPath).isDir();
    }

    QByteArray ReadTextFile(const QString& sPath) override { return fileio::ReadAll(sPath); }

    void WriteTextFile(const QString& sPath, const QByteArray& text) override
    {
        fileio::ReplaceAtomically(sPath, text);
    }

    void WritePrivateTextFile(const QString& sPath, const QByteArray& text) override
    {
        fileio::WritePrivately(sPath, text);
    }

    void CheckWriteTextFile(const QString& sPath, qint64 lSize) override
    {
        fileio::CheckReplace(sPath, lSize);
    }

    // The stamp comes from the same call as the text; it has the type that WriteTextFileChecked
    // and KeepAsBackup accept as pExpected.
    QByteArray ReadTextFileStamped(const QString& sPath, FileStamp& stamp) override
    {
        return fileio::ReadAll(sPath, &stamp);
    }

    FileStamp FileStampOf(const QString& sPath) override { return fileio::StampOf(sPath); }

    bool WriteTextFileChecked(const QString& sPath, const QByteArray& text,
                              const FileStamp* pExpected, FileStamp& written,
                              const std::function<QString()>& fnSetAsideName,
                              QString* psSetAside) override
    {
        // A data file: written through a link only when the link is the
        // writer's or root's, and never created through a dangling one.
        fileio::WriteOptions opt;
        // The options hold the caller's own pointers, so the stamps and the set-aside name must
        // outlive this call.
        opt.pExpected = pExpected;
        opt.pWritten = &written;
        opt.fOwnLinksOnly = true;
        opt.fNoDanglingLink = true;
        opt.fnSetAsideName = fnSetAsideName;
        opt.psSetAside = psSetAside;
        return fileio::ReplaceAtomically(sPath, text, opt);
    }

    bool KeepAsBackup(const QString& sFile, const QString& sBackup, const FileStamp* pExpected,
                      FileStamp& after) override
    {
        const fileio::BackupResult r = fileio::KeepAsBackup(sFile, sBackup, pExpected);
        // Set whether or not the backup was done; the return value alone tells success.
        after = r.after;
        return r.fDone;
    }

    std::unique_ptr<IFileLock> TryLockFile(const QString& sPath) override
    {
        return fileio::TryLock(sPath);
    }

    void RemoveWriteLeftovers(const QString& sPath) override { fileio::RemoveLeftovers(sPath); }

    void RemoveExportLeftovers(const QString& sPath) override
    {
        fileio::RemoveExportLeftovers(sPath);
    }

    // The flag is part of the interface but chooses nothing: every caller
    // wants the folder with its trailing separator.
    QString FolderPart(const QString& sPath, bool) override
    {
        const int i = sPath.lastIndexOf(QLatin1Char('/'));
        // The slash is kept: "/a/b.txt" gives "/a/", and a bare file name gives an empty folder.
        return i < 0 ? QString() : sPath.left(i + 1);
    }

    QString FileBaseName(const QString& sPath) override
    {
        const QString sName = FileNamePart(sPath, false);
        const int i = sName.lastIndexOf(QLatin1Char('.'));
        // Only the last extension goes, so "a.tar.gz" becomes "a.tar". A dot in first place is no
        // extension: ".profile" stays whole.
        return i <= 0 ? sName : sName.left(i);
    }

    QString FileNamePart(const QString& sPath, bool) override
    {
        // Without a slash lastIndexOf gives -1, and adding 1 starts the copy at 0, the whole text.
        // A path ending in "/" gives an empty name.
        return sPath.mid(sPath.lastIndexOf(QLatin1Char('/')) + 1);
    }

    QString AnsiToText(const QByteArray& bytes) override { return codec::AnsiToText(bytes); }

    QByteArray TextToAnsi(const QString& sText) override { return codec::TextToAnsi(sText); }

    QString DecodeText(const QByteArray& bytes) override { return codec::DecodeText(bytes); }
    QByteArray AnsiToUtf8(const QByteArray& bytes) override { return codec::AnsiToUtf8(bytes); }

private:
    // A member rather than a local of each call, so that its cache lasts from one call to the next
    // until ClearKeyCache.
    tmfw::KeyedTransform m_transform;
};

} // namespace

// The class is hidden in the unnamed namespace, so other source files get one here; each call
// makes a separate object with its own m_transform.
std::unique_ptr<IStringTools> NewStringTools()
{
    return std::make_unique<StringTools>();
}

} // namespace tmfw

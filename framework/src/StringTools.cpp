#include "FileIO.h"
#include "KeyedTransform.h"
#include "Services.h"
#include "TextCodec.h"

#include <QFileInfo>

namespace tmfw {

namespace {

class StringTools final : public IStringTools
{
public:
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
        if (sTarget.isEmpty())
            sTarget = sText;
        else
            sTarget += sSeparator + sText;
    }

    QString Enclose(const QString& sText, const QString& sPair) override
    {
        return sPair.left(1) + sText + sPair.mid(1, 1);
    }

    QString StripEnclosure(const QString& sText, const QString& sPair) override
    {
        QString s = sText;
        if (sPair.size() >= 1 && s.startsWith(sPair[0]))
            s.remove(0, 1);
        if (sPair.size() >= 2 && s.endsWith(sPair[1]))
            s.chop(1);
        return s;
    }

    QByteArray KeyedTransform(const QByteArray& text, const QString& sKey,
                              const QByteArray& context) override
    {
        return m_transform.Transform(text, sKey, context);
    }

    bool IsKeyedEnvelope(const QByteArray& text) override
    {
        return tmfw::KeyedTransform::IsEnvelope(text);
    }

    KeyedEnvelopeInfo DescribeKeyedEnvelope(const QByteArray& text) override
    {
        return tmfw::KeyedTransform::Describe(text);
    }

    void ClearKeyCache() override { m_transform.ClearCache(); }

    quint64 KeyDerivations() const override { return tmfw::KeyedTransform::DerivationCount(); }

    bool FileExists(const QString& sPath) override
    {
        if (sPath.isEmpty())
            return false;
        const QFileInfo fi(sPath);
        return fi.exists() && !fi.isDir();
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

    void CheckWriteTextFile(const QString& sPath, qint64 lSize) override
    {
        fileio::CheckReplace(sPath, lSize);
    }

    QByteArray ReadTextFileStamped(const QString& sPath, FileStamp& stamp) override
    {
        return fileio::ReadAll(sPath, &stamp);
    }

    FileStamp FileStampOf(const QString& sPath) override { return fileio::StampOf(sPath); }

    bool WriteTextFileChecked(const QString& sPath, const QByteArray& text,
                              const FileStamp* pExpected, FileStamp& written) override
    {
        fileio::WriteOptions opt;
        opt.pExpected = pExpected;
        opt.pWritten = &written;
        return fileio::ReplaceAtomically(sPath, text, opt);
    }

    std::unique_ptr<IFileLock> TryLockFile(const QString& sPath) override
    {
        return fileio::TryLock(sPath);
    }

    void RemoveWriteLeftovers(const QString& sPath) override { fileio::RemoveLeftovers(sPath); }

    // The flag of the original chose between two spellings of the same folder;
    // here every caller wants the folder with its trailing separator.
    QString FolderPart(const QString& sPath, bool) override
    {
        const int i = sPath.lastIndexOf(QLatin1Char('/'));
        return i < 0 ? QString() : sPath.left(i + 1);
    }

    QString FileBaseName(const QString& sPath) override
    {
        const QString sName = FileNamePart(sPath, false);
        const int i = sName.lastIndexOf(QLatin1Char('.'));
        return i <= 0 ? sName : sName.left(i);
    }

    QString FileNamePart(const QString& sPath, bool) override
    {
        return sPath.mid(sPath.lastIndexOf(QLatin1Char('/')) + 1);
    }

    QString AnsiToText(const QByteArray& bytes) override { return codec::AnsiToText(bytes); }

    QByteArray TextToAnsi(const QString& sText) override { return codec::TextToAnsi(sText); }

    QString DecodeText(const QByteArray& bytes) override { return codec::DecodeText(bytes); }

private:
    tmfw::KeyedTransform m_transform;
};

} // namespace

std::unique_ptr<IStringTools> NewStringTools()
{
    return std::make_unique<StringTools>();
}

} // namespace tmfw

#include "FileIO.h"
#include "KeyedTransform.h"
#include "Services.h"

#include <QFileInfo>
#include <QStringDecoder>

namespace tmfw {

namespace {

// Windows-1252 for the bytes 0x80 to 0x9F. The five bytes the code page leaves
// undefined map to the control characters of the same code, as Windows itself
// does, so that every byte of a header survives the round trip.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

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

    QByteArray KeyedTransform(const QByteArray& text, const QString& sKey) override
    {
        return m_transform.Transform(text, sKey);
    }

    bool IsKeyedEnvelope(const QByteArray& text) override
    {
        return tmfw::KeyedTransform::IsEnvelope(text);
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

    QString AnsiToText(const QByteArray& bytes) override
    {
        QString s(bytes.size(), Qt::Uninitialized);
        QChar* pOut = s.data();
        for (const char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            *pOut++ = (b >= 0x80 && b < 0xA0) ? QChar(Cp1252High[b - 0x80]) : QChar(b);
        }
        return s;
    }

    QByteArray TextToAnsi(const QString& sText) override
    {
        QByteArray out(sText.size(), Qt::Uninitialized);
        char* pOut = out.data();
        for (const QChar ch : sText) {
            const char16_t u = ch.unicode();
            unsigned char b = '?';
            if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
                b = static_cast<unsigned char>(u);
            } else {
                for (int i = 0; i < 32; ++i)
                    if (Cp1252High[i] == u) {
                        b = static_cast<unsigned char>(0x80 + i);
                        break;
                    }
            }
            *pOut++ = static_cast<char>(b);
        }
        return out;
    }

    QString DecodeText(const QByteArray& bytes) override
    {
        QByteArrayView view(bytes);
        if (view.startsWith("\xEF\xBB\xBF"))
            view = view.sliced(3);
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString s = utf8.decode(view);
        if (!utf8.hasError())
            return s;
        return AnsiToText(bytes);
    }

private:
    tmfw::KeyedTransform m_transform;
};

} // namespace

std::unique_ptr<IStringTools> NewStringTools()
{
    return std::make_unique<StringTools>();
}

} // namespace tmfw

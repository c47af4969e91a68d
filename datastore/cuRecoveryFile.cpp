#include "cuRecoveryFile.h"

#include "muFwHlp.h"

#include "tmfw/SecretBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

using namespace tmfw;

namespace {

// The data file's path as it names the file: absolute, links of the folder
// resolved where the file exists, so that two names of one file share one
// recovery file.
QString OwnerName(const QString& sDataFile)
{
    const QFileInfo fi(sDataFile);
    const QString sCanonical = fi.canonicalFilePath();
    return sCanonical.isEmpty() ? fi.absoluteFilePath() : sCanonical;
}

QString Id(const QString& sOwner)
{
    if (sodium_init() < 0)
        throw FwError(
            ErrInvalidCall,
            QStringLiteral("Die Verschlüsselungsbibliothek konnte nicht gestartet werden."));
    const QByteArray utf8 = sOwner.toUtf8();
    unsigned char hash[16];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(utf8.constData()),
                       size_t(utf8.size()), nullptr, 0);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(hash), sizeof hash).toHex());
}

// The folder, made for the user alone; one that others can enter is made
// private again, one of another owner is refused.
void RequirePrivateFolder(const QString& sFolder)
{
    const QByteArray path = QFile::encodeName(sFolder);
    if (!QDir().mkpath(sFolder))
        throw FwError(ErrPathFileAccess,
                      QStringLiteral("Der Ordner für die Wiederherstellungsdateien '%1' kann nicht "
                                     "angelegt werden.")
                          .arg(sFolder));
    struct stat st
    {
    };
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        throw FwError(ErrPermissionDenied,
                      QStringLiteral("Der Ordner für die Wiederherstellungsdateien '%1' ist kein "
                                     "Ordner des angemeldeten Benutzers.")
                          .arg(sFolder));
    if ((st.st_mode & 077) != 0)
        ::chmod(path.constData(), 0700);
}

} // namespace

cuRecoveryFile::cuRecoveryFile(const QString& sDataFile) : m_sDataFile(OwnerName(sDataFile))
{
    m_sStem = Folder() + QLatin1Char('/') + Id(m_sDataFile);
}

QString cuRecoveryFile::KeyOf(const QString& sDataFile)
{
    return Id(OwnerName(sDataFile));
}

QString cuRecoveryFile::Folder()
{
    QString sState = qEnvironmentVariable("XDG_STATE_HOME");
    // Only an absolute path counts, as the base directory rules say.
    if (sState.isEmpty() || !QDir::isAbsolutePath(sState))
        sState = QDir::homePath() + QStringLiteral("/.local/state");
    return sState + QStringLiteral("/quillbox");
}

void cuRecoveryFile::Write(const QByteArray& state, const QByteArray& base, bool fWithBase) const
{
    RequirePrivateFolder(Folder());
    IStringTools& st = fwStringTools();
    // The owner line and the base first, the state last: a state on disk is
    // always next to the line that names its data file. Both change only with
    // the base, so a write of the state alone leaves them.
    if (fWithBase) {
        st.WritePrivateTextFile(OwnerPath(), m_sDataFile.toUtf8());
        if (base.isEmpty())
            QFile::remove(BasePath());
        else
            st.WritePrivateTextFile(BasePath(), base);
    }
    st.WritePrivateTextFile(Path(), state);
}

bool cuRecoveryFile::Exists() const
{
    return QFileInfo(Path()).isFile() || QFileInfo(Path()).isSymLink();
}

cuRecoveryFile::Found cuRecoveryFile::Read() const
{
    Found found;
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(Path()).constData(), &st) != 0)
        return found;
    if (!S_ISREG(st.st_mode)) {
        found.sWhy = QStringLiteral("'%1' ist keine gewöhnliche Datei.").arg(Path());
        return found;
    }
    if (st.st_uid != ::geteuid()) {
        found.sWhy = QStringLiteral("'%1' gehört einem anderen Benutzer.").arg(Path());
        return found;
    }
    IStringTools& tools = fwStringTools();
    QString sOwner;
    if (QFileInfo(OwnerPath()).isFile())
        sOwner = QString::fromUtf8(tools.ReadTextFile(OwnerPath()));
    if (sOwner != m_sDataFile) {
        found.sWhy = QStringLiteral("'%1' gehört zu einer anderen Datendatei (%2).")
                         .arg(Path(), sOwner.isEmpty() ? QStringLiteral("unbekannt") : sOwner);
        return found;
    }
    found.state = tools.ReadTextFile(Path());
    if (QFileInfo(BasePath()).isFile())
        found.base = tools.ReadTextFile(BasePath());
    return found;
}

void cuRecoveryFile::Remove() const
{
    // Only what is ours: a file of another user or a link is left where it is.
    for (const QString& sPath : {Path(), BasePath(), OwnerPath()}) {
        struct stat st
        {
        };
        if (::lstat(QFile::encodeName(sPath).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid())
            QFile::remove(sPath);
    }
}

// The registry of the current user, kept in one settings file per product:
// "Software\<Vendor>\<Product>\<rest>" lives in
// <config>/<Vendor>/<Product>.conf, the rest of the key path being the group.
//
// The file is an INI-like text that keeps the value type on every line
// ("Size=dword:8", "Name=sz:Tahoma") and escapes names and texts, so that any
// text (line breaks, "=", blanks at either end, umlauts) reads back exactly as
// written and a number never comes back as a text or the other way round.
//
// The file is read and replaced by the framework's own file layer, not by
// QSettings: as root (sudo -E keeps the user's HOME) a link planted at the
// settings file's name must not steer the write, a pipe there must not hang
// the start, and a line that cannot be read must come back byte for byte.
#include "Registry.h"
#include "FileIO.h"
#include "FrameworkApp.h"
#include "Services.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QStandardPaths>
#include <QStringDecoder>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace tmfw {

namespace {

const QString SourceName = QStringLiteral("tmFwHlp40.Registry");
const QString TextPrefix = QStringLiteral("sz:");
const QString NumberPrefix = QStringLiteral("dword:");

// A settings file is a few kilobytes. One far larger is no settings file of
// ours, and reading it at every look-up would slow the start down.
constexpr qint64 MaxSettingsSize = qint64(1) << 20;
// How long a write waits for another process's lock on the settings folder:
// a write holds it for milliseconds.
constexpr int LockWaitMs = 2000;

// ---------------------------------------------------------------- file format

QString Escape(const QString& s, bool fName)
{
    QString sOut;
    sOut.reserve(s.size() + 8);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        const char16_t u = c.unicode();
        if (u == u'\\')
            sOut += QStringLiteral("\\\\");
        else if (u == u'\n')
            sOut += QStringLiteral("\\n");
        else if (u == u'\r')
            sOut += QStringLiteral("\\r");
        else if (u == u'\t')
            sOut += QStringLiteral("\\t");
        else if (u < 0x20 || u == 0x7f)
            sOut += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else if (fName && (u == u'=' || u == u'[' || u == u']' || u == u';' || u == u'#'))
            sOut += QLatin1Char('\\') + c;
        else if (fName && u == u' ' && (i == 0 || i == s.size() - 1))
            sOut += QStringLiteral("\\x20"); // the reader trims blanks around a name
        else
            sOut += c;
    }
    return sOut;
}

QString Unescape(const QString& s)
{
    QString sOut;
    sOut.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != QLatin1Char('\\') || i + 1 == s.size()) {
            sOut += s[i];
            continue;
        }
        const QChar c = s[++i];
        const QString sHex = s.mid(i + 1, 2);
        const bool fHex = c == QLatin1Char('x') && sHex.size() == 2 &&
                          isxdigit(sHex[0].toLatin1()) && isxdigit(sHex[1].toLatin1());
        if (c == QLatin1Char('n')) {
            sOut += QLatin1Char('\n');
        } else if (c == QLatin1Char('r')) {
            sOut += QLatin1Char('\r');
        } else if (c == QLatin1Char('t')) {
            sOut += QLatin1Char('\t');
        } else if (fHex) {
            sOut += QChar(sHex.toInt(nullptr, 16));
            i += 2;
        } else {
            sOut += c;
        }
    }
    return sOut;
}

// Only blanks and tabs are trimmed around names and values; the writer escapes
// them at the ends of a name.
bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QString TrimBlanks(const QString& s)
{
    qsizetype iStart = 0;
    qsizetype iEnd = s.size();
    while (iStart < iEnd && IsBlank(s[iStart]))
        ++iStart;
    while (iEnd > iStart && IsBlank(s[iEnd - 1]))
        --iEnd;
    return s.mid(iStart, iEnd - iStart);
}

// Index of the first character c that is not escaped, or -1.
qsizetype FindUnescaped(const QString& sLine, QChar c, qsizetype iFrom = 0)
{
    for (qsizetype i = iFrom; i < sLine.size(); ++i) {
        if (sLine[i] == QLatin1Char('\\'))
            ++i;
        else if (sLine[i] == c)
            return i;
    }
    return -1;
}

bool ValidName(const QString& sName)
{
    if (sName.isEmpty() || sName.contains(QLatin1Char('/')))
        return false;
    for (QChar c : sName)
        if (c.unicode() < 0x20)
            return false;
    return true;
}

// Parses "sz:..." or "dword:..."; an invalid QVariant when it is neither.
QVariant ParseValue(const QString& sRaw)
{
    if (sRaw.startsWith(TextPrefix))
        return Unescape(sRaw.mid(TextPrefix.size()));
    if (sRaw.startsWith(NumberPrefix)) {
        bool ok = false;
        const qlonglong l = sRaw.mid(NumberPrefix.size()).trimmed().toLongLong(&ok);
        if (ok && l >= std::numeric_limits<qint32>::min() &&
            l <= std::numeric_limits<quint32>::max())
            return int(qint32(quint32(l)));
    }
    return QVariant();
}

// "[a/b]" gives the group "a/b"; "" when the line is no valid section header.
QString ParseHeader(const QString& sLine)
{
    if (!sLine.startsWith(QLatin1Char('[')) ||
        FindUnescaped(sLine, QLatin1Char(']'), 1) != sLine.size() - 1)
        return QString();
    QStringList vParts = sLine.mid(1, sLine.size() - 2).split(QLatin1Char('/'));
    for (QString& sPart : vParts) {
        sPart = Unescape(sPart);
        if (!ValidName(sPart))
            return QString();
    }
    return vParts.join(QLatin1Char('/'));
}

// ---------------------------------------------------------------- the file in memory

// One section of the file: its values by name, and the lines in it that could
// not be read, byte for byte and in their order (line end included but the
// last "\n", so that CR CR LF stays CR CR LF).
struct Section
{
    QList<QByteArray> vUnreadable;
    QMap<QString, QVariant> vValues; // an int or a QString each
};

// The whole settings file. A section that is there (a header without values
// included) is a key that exists; "" holds what stands before the first
// header. Written back sorted by section and name, the unreadable lines of a
// section first.
class SettingsText
{
public:
    static SettingsText Parse(const QByteArray& data)
    {
        SettingsText t;
        QString sGroup;
        // A byte-order mark in front (a file saved by a Windows editor) is no
        // part of the first line.
        const QByteArray body = data.startsWith("\xEF\xBB\xBF") ? data.mid(3) : data;
        for (const QByteArray& raw : body.split('\n')) {
            QByteArray bytes = raw;
            if (bytes.endsWith('\r'))
                bytes.chop(1);
            // The file is UTF-8; a line that is not stays exactly as it is
            // instead of having its bytes replaced.
            QStringDecoder decoder(QStringDecoder::Utf8,
                                   QStringDecoder::Flag::Stateless |
                                       QStringDecoder::Flag::ConvertInitialBom);
            const QString sLine = decoder.decode(bytes);
            if (decoder.hasError()) {
                t.m_vSections[sGroup].vUnreadable.append(raw);
                continue;
            }
            const QString sBody = TrimBlanks(sLine);
            if (sBody.isEmpty())
                continue;
            const QString sHeader = ParseHeader(sBody);
            if (!sHeader.isEmpty()) {
                sGroup = sHeader;
                t.m_vSections[sGroup];
                continue;
            }
            // Blanks around "=" are allowed; a text keeps everything after
            // "sz:", blanks at its end included.
            const qsizetype iSep = FindUnescaped(sLine, QLatin1Char('='));
            QString sName;
            QVariant vValue;
            if (iSep > 0) {
                sName = Unescape(TrimBlanks(sLine.left(iSep)));
                qsizetype iValue = iSep + 1;
                while (iValue < sLine.size() && IsBlank(sLine[iValue]))
                    ++iValue;
                vValue = ParseValue(sLine.mid(iValue));
            }
            Section& section = t.m_vSections[sGroup];
            if (ValidName(sName) && vValue.isValid())
                section.vValues.insert(sName, vValue);
            else
                section.vUnreadable.append(raw);
        }
        return t;
    }

    QByteArray Serialize() const
    {
        QByteArray out;
        for (auto it = m_vSections.cbegin(); it != m_vSections.cend(); ++it) {
            if (!it.key().isEmpty()) {
                if (!out.isEmpty())
                    out += '\n';
                QStringList vParts = it.key().split(QLatin1Char('/'));
                for (QString& sPart : vParts)
                    sPart = Escape(sPart, true);
                out += '[' + vParts.join(QLatin1Char('/')).toUtf8() + "]\n";
            }
            for (const QByteArray& line : it->vUnreadable)
                out += line + '\n';
            for (auto v = it->vValues.cbegin(); v != it->vValues.cend(); ++v) {
                QString sLine = Escape(v.key(), true) + QLatin1Char('=');
                if (v->typeId() == QMetaType::Int)
                    sLine += NumberPrefix + QString::number(v->toInt());
                else
                    sLine += TextPrefix + Escape(v->toString(), false);
                out += sLine.toUtf8() + '\n';
            }
        }
        return out;
    }

    // The key sGroup exists: its own section or one below it. The sections
    // below it follow each other in the sorted map, though not always right
    // after its own ("a-b" sorts between "a" and "a/x").
    bool HasKey(const QString& sGroup) const
    {
        if (sGroup.isEmpty() || m_vSections.contains(sGroup))
            return true;
        const QString sBelow = sGroup + QLatin1Char('/');
        const auto it = m_vSections.lowerBound(sBelow);
        return it != m_vSections.cend() && it.key().startsWith(sBelow);
    }

    const QVariant* Value(const QString& sGroup, const QString& sName) const
    {
        const auto itSection = m_vSections.constFind(sGroup);
        if (itSection == m_vSections.cend())
            return nullptr;
        const auto it = itSection->vValues.constFind(sName);
        return it == itSection->vValues.cend() ? nullptr : &*it;
    }

    void SetValue(const QString& sGroup, const QString& sName, const QVariant& vValue)
    {
        m_vSections[sGroup].vValues.insert(sName, vValue);
    }

    void CreateKey(const QString& sGroup) { m_vSections[sGroup]; }

    // Removes the key with its values and every key below it.
    void DeleteKey(const QString& sGroup)
    {
        m_vSections.remove(sGroup);
        const QString sBelow = sGroup + QLatin1Char('/');
        for (auto it = m_vSections.lowerBound(sBelow);
             it != m_vSections.end() && it.key().startsWith(sBelow);)
            it = m_vSections.erase(it);
    }

private:
    QMap<QString, Section> m_vSections;
};

// ---------------------------------------------------------------- the lock

// Keeps two processes (the program and a second run with the same HOME, as
// root through sudo -E) from reading, changing and replacing one settings
// file at once, which would lose one of the changes. An flock on the folder
// itself: no file left or planted in it (a lock file that is a folder or a
// dangling link) can keep a writer waiting, and the system releases the lock
// however its holder ends.
class FolderLock
{
public:
    enum eResult
    {
        Held,
        Busy,       // another process held it for the whole wait
        Unavailable // no lock here (a file system without locks): none is needed
    };

    FolderLock(const QString& sFolder, int lWaitMs)
    {
        m_fd = ::open(QFile::encodeName(sFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0)
            return; // the write itself says what is wrong with the folder
        const QDeadlineTimer deadline(lWaitMs);
        for (;;) {
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
                m_eResult = Held;
                return;
            }
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK)
                return;
            if (deadline.hasExpired()) {
                m_eResult = Busy;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    eResult Result() const { return m_eResult; }

private:
    int m_fd = -1;
    eResult m_eResult = Unavailable;
};

// ---------------------------------------------------------------- key paths

// A key path split into the settings file and the group inside it.
struct KeyLocation
{
    QString sFile;
    QString sGroup; // "" for the product key itself
};

class Registry final : public IRegistry
{
public:
    explicit Registry(FrameworkApp& app) : m_app(app) {}

    QVariant ReadValue(const QString& sPath, quint32 eHKey, const QVariant& vDefault,
                       bool fRaiseErrors) override
    {
        KeyLocation loc;
        QString sName;
        if (!SplitValuePath(sPath, eHKey, loc, sName, fRaiseErrors))
            return vDefault;
        SettingsText text;
        if (Load(loc.sFile, text) != eLoaded::Read)
            return vDefault;
        const QVariant* pValue = text.Value(loc.sGroup, sName);
        return pValue ? *pValue : vDefault;
    }

    bool WriteValue(const QString& sPath, const QVariant& vData, quint32 eHKey, int eValType,
                    bool fRaiseErrors) override
    {
        const qsizetype iSep = sPath.lastIndexOf(QLatin1Char('\\'));
        return WriteValues(iSep < 0 ? QString() : sPath.left(iSep), eHKey,
                           {{sPath.mid(iSep + 1), vData, eValType}}, fRaiseErrors);
    }

    bool WriteValues(const QString& sKeyPath, quint32 eHKey, const QList<RegValue>& vValues,
                     bool fRaiseErrors)
    {
        KeyLocation loc;
        if (!Locate(sKeyPath, eHKey, loc, fRaiseErrors))
            return false;
        QList<QPair<QString, QVariant>> vStored;
        for (const RegValue& value : vValues) {
            QVariant vStore;
            if (!ValidValueName(value.sName, fRaiseErrors) ||
                !StoredValue(value.vData, value.eValType, fRaiseErrors, vStore))
                return false;
            vStored.append({value.sName, vStore});
        }
        return Change(loc, [&](SettingsText& text) {
            for (const auto& [sName, vValue] : vStored)
                text.SetValue(loc.sGroup, sName, vValue);
        });
    }

    bool KeyExists(quint32 eHKey, const QString& sKeyPath) override
    {
        // "Software\Vendor" holds no values; it exists while one of its
        // products has a file.
        const QString sVendor = VendorFolder(sKeyPath, eHKey);
        if (!sVendor.isEmpty())
            return !QDir(sVendor).entryList({QStringLiteral("*.conf")}, QDir::Files).isEmpty();
        KeyLocation loc;
        if (!Locate(sKeyPath, eHKey, loc, false))
            return false;
        SettingsText text;
        return Load(loc.sFile, text) == eLoaded::Read && text.HasKey(loc.sGroup);
    }

    bool ValueExists(quint32 eHKey, const QString& sKeyPath, const QString& sValName) override
    {
        KeyLocation loc;
        if (!Locate(sKeyPath, eHKey, loc, false) || !ValidValueName(sValName, false))
            return false;
        SettingsText text;
        return Load(loc.sFile, text) == eLoaded::Read && text.Value(loc.sGroup, sValName);
    }

    bool CreateKey(quint32 eHKey, const QString& sKeyPath) override
    {
        KeyLocation loc;
        if (!Locate(sKeyPath, eHKey, loc, false))
            return false;
        if (KeyExists(eHKey, sKeyPath))
            return true;
        // The product key is its file; an empty file is an empty key.
        return Change(loc, [&](SettingsText& text) {
            if (!loc.sGroup.isEmpty())
                text.CreateKey(loc.sGroup);
        });
    }

    bool DeleteKey(quint32 eHKey, const QString& sKeyPath) override
    {
        KeyLocation loc;
        if (!Locate(sKeyPath, eHKey, loc, false) || !KeyExists(eHKey, sKeyPath))
            return false;
        // Only the name goes; a link there is removed, never its target.
        if (loc.sGroup.isEmpty())
            return QFile::remove(loc.sFile);
        return Change(loc, [&](SettingsText& text) { text.DeleteKey(loc.sGroup); });
    }

private:
    enum class eLoaded
    {
        Missing,
        Read,
        Unusable
    };

    // Reads the settings file. One that cannot be used (a folder, a device, a
    // pipe or a socket at its name, a link of another user, too large,
    // unreadable) counts as holding nothing, is never written, and is
    // reported once.
    // With pReport the message is left there for the caller to show.
    eLoaded Load(const QString& sFile, SettingsText& text, QString* pReport = nullptr)
    {
        try {
            const std::optional<QByteArray> data = fileio::ReadOwnFile(sFile, MaxSettingsSize);
            if (!data)
                return eLoaded::Missing;
            text = SettingsText::Parse(*data);
            return eLoaded::Read;
        } catch (const FwError& e) {
            const QString sText = UnusableText(sFile, e);
            if (pReport)
                *pReport = sText;
            else
                ReportOnce(m_vReported, sFile, sText);
            return eLoaded::Unusable;
        }
    }

    static QString UnusableText(const QString& sFile, const FwError& e)
    {
        return QStringLiteral("Die Einstellungsdatei '%1' kann nicht verwendet werden. %2\n\n"
                              "Das Programm arbeitet mit den Standardeinstellungen weiter und "
                              "ändert diese Datei nicht.")
            .arg(QDir::toNativeSeparators(sFile), e.Description());
    }

    // What a change came to; the messages wait until its lock is let go.
    struct ChangeResult
    {
        bool fDone = false;
        bool fWaitedForLock = false; // in vain
        QString sUnusable;           // the file's message, as Load makes it
        QString sFailure;            // why the write failed
    };

    // Reads the file, applies the change and replaces the file at once. A
    // file that could not be read is not written: it would be replaced by
    // less than it holds. A failure is reported once and gives false; the
    // program goes on with what it has.
    template <typename Fn> bool Change(const KeyLocation& loc, Fn fnChange)
    {
        const ChangeResult r = ChangeLocked(loc, fnChange);
        // Shown once the lock is let go: while a message is open, the
        // program may write other settings.
        if (r.fWaitedForLock)
            ReportOnce(m_vLockReported, loc.sFile,
                       QStringLiteral("Die Einstellungsdatei '%1' ist von einem anderen Programm "
                                      "gesperrt. Die Einstellungen werden ohne die Sperre "
                                      "gespeichert; ändert das andere Programm sie zur selben "
                                      "Zeit, geht eine der beiden Änderungen verloren.")
                           .arg(QDir::toNativeSeparators(loc.sFile)));
        if (!r.sUnusable.isEmpty())
            ReportOnce(m_vReported, loc.sFile, r.sUnusable);
        if (!r.sFailure.isEmpty())
            ReportOnce(m_vReported, loc.sFile,
                       QStringLiteral("Die Einstellungen konnten nicht in '%1' gespeichert werden. "
                                      "%2\n\nDas Programm arbeitet weiter; geänderte "
                                      "Einstellungen gehen beim Beenden verloren.")
                           .arg(QDir::toNativeSeparators(loc.sFile), r.sFailure));
        return r.fDone;
    }

    template <typename Fn> ChangeResult ChangeLocked(const KeyLocation& loc, Fn fnChange)
    {
        ChangeResult r;
        // The folder is made only where no link of another user leads.
        try {
            fileio::RequireOwnFolderLinks(loc.sFile);
        } catch (const FwError& e) {
            r.sUnusable = UnusableText(loc.sFile, e);
            return r;
        }
        const QString sFolder = QFileInfo(loc.sFile).absolutePath();
        if (!QDir().mkpath(sFolder)) {
            r.sFailure = QStringLiteral("Der Ordner '%1' kann nicht angelegt werden.")
                             .arg(QDir::toNativeSeparators(sFolder));
            return r;
        }
        // After one wait in vain the next writes do not wait again (closing
        // writes several values), until the lock is had.
        const bool fWait = !m_vLockGivenUp.contains(loc.sFile);
        const FolderLock lock(sFolder, fWait ? LockWaitMs : 0);
        if (lock.Result() == FolderLock::Busy) {
            r.fWaitedForLock = fWait;
            m_vLockGivenUp.insert(loc.sFile);
        } else {
            m_vLockGivenUp.remove(loc.sFile);
        }
        if (lock.Result() == FolderLock::Held)
            RemoveLeftoversOf(loc.sFile);

        SettingsText text;
        if (Load(loc.sFile, text, &r.sUnusable) == eLoaded::Unusable)
            return r;
        fnChange(text);
        const QByteArray bytes = text.Serialize();
        try {
            if (bytes.size() > MaxSettingsSize)
                throw FwError(ErrPathFileAccess,
                              QStringLiteral("Die Datei würde größer als 1 MiB und könnte danach "
                                             "nicht mehr gelesen werden."));
            fileio::WriteOptions opt;
            opt.fOwnLinksOnly = true;
            fileio::ReplaceAtomically(loc.sFile, bytes, opt);
            r.fDone = true;
        } catch (const FwError& e) {
            r.sFailure = e.Description();
        }
        return r;
    }

    // What a write killed between naming and renaming its temporary file
    // left; only the holder of the lock may take it.
    static void RemoveLeftoversOf(const QString& sFile)
    {
        try {
            fileio::RemoveLeftovers(sFile);
        } catch (const FwError&) {
            // A loop of links at the name: the read that follows reports it.
        }
    }

    // Shows sText unless a message about sFile of this kind was shown in this
    // run already: a settings file that cannot be used would otherwise bring
    // a message at every look-up.
    void ReportOnce(QSet<QString>& vShown, const QString& sFile, const QString& sText)
    {
        if (vShown.contains(sFile))
            return;
        vShown.insert(sFile);
        try {
            m_app.Errors().ShowMessage(0, MbIconExclamation, {}, sText);
        } catch (...) {
            // Without a way to show it (no dialog handler), the program still
            // goes on with the defaults; the message is a courtesy.
        }
    }

    static bool Fail(bool fRaiseErrors, int lNumber, const QString& sDescription)
    {
        if (fRaiseErrors)
            throw FwError(lNumber, sDescription, SourceName);
        return false;
    }

    static bool ValidValueName(const QString& sName, bool fRaiseErrors)
    {
        if (ValidName(sName))
            return true;
        return Fail(fRaiseErrors, ErrInvalidCall,
                    QStringLiteral("Der Wertname '%1' ist ungültig.").arg(sName));
    }

    // "Software\Vendor\Product[\Key...][\]" of HKEY_CURRENT_USER into file and
    // group. Vendor and product become file names, so "." and ".." are refused.
    static bool Locate(const QString& sKeyPath, quint32 eHKey, KeyLocation& loc, bool fRaiseErrors)
    {
        if (eHKey != HKEY_CURRENT_USER)
            return Fail(fRaiseErrors, ErrInvalidCall,
                        QStringLiteral("Es wird nur der Registrierungszweig HKEY_CURRENT_USER "
                                       "unterstützt."));
        QString sPath = sKeyPath;
        if (sPath.endsWith(QLatin1Char('\\')))
            sPath.chop(1);
        const QStringList vParts = sPath.split(QLatin1Char('\\'));
        bool fValid = vParts.size() >= 3 &&
                      vParts[0].compare(QStringLiteral("Software"), Qt::CaseInsensitive) == 0;
        for (const QString& sPart : vParts)
            fValid = fValid && ValidName(sPart);
        fValid = fValid && vParts[1] != QStringLiteral(".") && vParts[1] != QStringLiteral("..") &&
                 vParts[2] != QStringLiteral(".") && vParts[2] != QStringLiteral("..");
        if (!fValid)
            return Fail(
                fRaiseErrors, ErrInvalidCall,
                QStringLiteral("Der Registrierungsschlüssel '%1' ist ungültig.").arg(sKeyPath));
        const QString sConfig = ConfigFolder();
        if (sConfig.isEmpty())
            return Fail(fRaiseErrors, ErrPathNotFound,
                        QStringLiteral("Der Ordner für Benutzereinstellungen ist unbekannt."));
        loc.sFile = sConfig + QLatin1Char('/') + vParts[1] + QLatin1Char('/') + vParts[2] +
                    QStringLiteral(".conf");
        loc.sGroup = vParts.mid(3).join(QLatin1Char('/'));
        return true;
    }

    // The value as it is kept: a text, or a number that fits 32 bits (a
    // DWORD above 2^31 reads back as the negative number of the same bits).
    static bool StoredValue(const QVariant& vData, int eValType, bool fRaiseErrors,
                            QVariant& vStored)
    {
        if (eValType == RegSz) {
            vStored = vData.toString();
            return true;
        }
        if (eValType != RegDword)
            return Fail(fRaiseErrors, ErrInvalidCall,
                        QStringLiteral("Der Registrierungs-Werttyp %1 wird nicht unterstützt.")
                            .arg(eValType));
        bool ok = false;
        const qlonglong l = vData.typeId() == QMetaType::Double ? qRound64(vData.toDouble(&ok))
                                                                : vData.toLongLong(&ok);
        if (!ok || l < std::numeric_limits<qint32>::min() ||
            l > std::numeric_limits<quint32>::max())
            return Fail(
                fRaiseErrors, ErrTypeMismatch,
                QStringLiteral("Der Wert '%1' ist keine 32-Bit-Zahl.").arg(vData.toString()));
        vStored = int(qint32(quint32(l)));
        return true;
    }

    static QString ConfigFolder()
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    }

    // The folder of "Software\Vendor", or "" for any other path.
    static QString VendorFolder(const QString& sKeyPath, quint32 eHKey)
    {
        QString sPath = sKeyPath;
        if (sPath.endsWith(QLatin1Char('\\')))
            sPath.chop(1);
        const QStringList vParts = sPath.split(QLatin1Char('\\'));
        if (eHKey != HKEY_CURRENT_USER || vParts.size() != 2 ||
            vParts[0].compare(QStringLiteral("Software"), Qt::CaseInsensitive) != 0 ||
            !ValidName(vParts[1]) || vParts[1] == QStringLiteral(".") ||
            vParts[1] == QStringLiteral("..") || ConfigFolder().isEmpty())
            return QString();
        return ConfigFolder() + QLatin1Char('/') + vParts[1];
    }

    static bool SplitValuePath(const QString& sPath, quint32 eHKey, KeyLocation& loc,
                               QString& sName, bool fRaiseErrors)
    {
        const qsizetype iSep = sPath.lastIndexOf(QLatin1Char('\\'));
        sName = sPath.mid(iSep + 1);
        return ValidValueName(sName, fRaiseErrors) &&
               Locate(iSep < 0 ? QString() : sPath.left(iSep), eHKey, loc, fRaiseErrors);
    }

    FrameworkApp& m_app;
    // Settings files whose trouble has been shown in this run.
    QSet<QString> m_vReported;
    QSet<QString> m_vLockReported;
    // Settings files whose lock was busy at the last write.
    QSet<QString> m_vLockGivenUp;
};

} // namespace

bool WriteRegistryValues(IRegistry& reg, const QString& sKeyPath, quint32 eHKey,
                         const QList<RegValue>& vValues, bool fRaiseErrors)
{
    return static_cast<Registry&>(reg).WriteValues(sKeyPath, eHKey, vValues, fRaiseErrors);
}

std::unique_ptr<IRegistry> NewRegistry(FrameworkApp& app)
{
    return std::make_unique<Registry>(app);
}

} // namespace tmfw

// The registry of the current user, kept in one settings file per product:
// "Software\<Vendor>\<Product>\<rest>" lives in
// <config>/<Vendor>/<Product>.conf, the rest of the key path being the group.
//
// The file is an INI-like text that keeps the value type on every line
// ("Size=dword:8", "Name=sz:Tahoma") and escapes names and texts, so that any
// text (line breaks, "=", blanks at either end, umlauts) reads back exactly as
// written and a number never comes back as a text or the other way round.
#include "Registry.h"
#include "Services.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QStandardPaths>

#include <cctype>
#include <limits>

namespace tmfw {

namespace {

const QString SourceName = QStringLiteral("tmFwHlp40.Registry");
const QString TextPrefix = QStringLiteral("sz:");
const QString NumberPrefix = QStringLiteral("dword:");

// Leaf names no caller can use (they hold a control character). A created but
// empty key keeps KeyMarker as its only entry so that it still exists; a line
// of the file that cannot be read is kept under RawLinePrefix + number and
// written back as it was, so a damaged or hand-edited line is never lost.
const QString KeyMarker = QString(QChar(0));
const QChar RawLinePrefix = QChar(1);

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

bool ReadRegFile(QIODevice& device, QSettings::SettingsMap& map)
{
    const QStringList vLines = QString::fromUtf8(device.readAll()).split(QLatin1Char('\n'));
    QString sGroup;
    bool fGroupEmpty = false;
    int lRawLine = 0;
    auto closeGroup = [&] {
        if (fGroupEmpty)
            map.insert(sGroup + QLatin1Char('/') + KeyMarker, QVariant());
    };
    for (QString sLine : vLines) {
        if (sLine.endsWith(QLatin1Char('\r')))
            sLine.chop(1);
        const QString sBody = TrimBlanks(sLine);
        if (sBody.isEmpty())
            continue;
        const QString sHeader = ParseHeader(sBody);
        if (!sHeader.isEmpty()) {
            closeGroup();
            sGroup = sHeader;
            fGroupEmpty = true;
            continue;
        }
        fGroupEmpty = false;
        const QString sPrefix = sGroup.isEmpty() ? QString() : sGroup + QLatin1Char('/');
        // Blanks around "=" are allowed; a text keeps everything after "sz:",
        // blanks at its end included.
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
        if (ValidName(sName) && vValue.isValid())
            map.insert(sPrefix + sName, vValue);
        else
            map.insert(sPrefix + RawLinePrefix +
                           QStringLiteral("%1").arg(++lRawLine, 6, 10, QLatin1Char('0')),
                       sLine);
    }
    closeGroup();
    return true;
}

bool WriteRegFile(QIODevice& device, const QSettings::SettingsMap& map)
{
    // Keys of one group are not always next to each other in the sorted map
    // ("a/b-c" sorts between "a/b" and "a/b/x"), so collect them first.
    QMap<QString, QList<QPair<QString, QVariant>>> vGroups;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const qsizetype iSlash = it.key().lastIndexOf(QLatin1Char('/'));
        const QString sGroup = iSlash < 0 ? QString() : it.key().left(iSlash);
        const QString sLeaf = iSlash < 0 ? it.key() : it.key().mid(iSlash + 1);
        vGroups[sGroup].append({sLeaf, it.value()});
    }
    QString sOut;
    for (auto it = vGroups.cbegin(); it != vGroups.cend(); ++it) {
        if (!it.key().isEmpty()) {
            if (!sOut.isEmpty())
                sOut += QLatin1Char('\n');
            QStringList vParts = it.key().split(QLatin1Char('/'));
            for (QString& sPart : vParts)
                sPart = Escape(sPart, true);
            sOut += QLatin1Char('[') + vParts.join(QLatin1Char('/')) + QStringLiteral("]\n");
        }
        for (const auto& [sLeaf, vValue] : it.value()) {
            if (sLeaf == KeyMarker)
                continue;
            if (sLeaf.startsWith(RawLinePrefix)) {
                sOut += vValue.toString() + QLatin1Char('\n');
                continue;
            }
            sOut += Escape(sLeaf, true) + QLatin1Char('=');
            if (vValue.typeId() == QMetaType::Int)
                sOut += NumberPrefix + QString::number(vValue.toInt());
            else
                sOut += TextPrefix + Escape(vValue.toString(), false);
            sOut += QLatin1Char('\n');
        }
    }
    return device.write(sOut.toUtf8()) >= 0;
}

QSettings::Format RegFormat()
{
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("conf"), ReadRegFile, WriteRegFile);
    return format;
}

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
    QVariant ReadValue(const QString& sPath, quint32 eHKey, const QVariant& vDefault,
                       bool fRaiseErrors) override
    {
        KeyLocation loc;
        QString sName;
        if (!SplitValuePath(sPath, eHKey, loc, sName, fRaiseErrors))
            return vDefault;
        QSettings settings(loc.sFile, RegFormat());
        const QVariant v = settings.value(Join(loc.sGroup, sName));
        if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::QString)
            return v;
        return vDefault;
    }

    bool WriteValue(const QString& sPath, const QVariant& vData, quint32 eHKey, int eValType,
                    bool fRaiseErrors) override
    {
        const qsizetype iSep = sPath.lastIndexOf(QLatin1Char('\\'));
        return WriteValues(iSep < 0 ? QString() : sPath.left(iSep), eHKey,
                           {{sPath.mid(iSep + 1), vData, eValType}}, fRaiseErrors);
    }

    static bool WriteValues(const QString& sKeyPath, quint32 eHKey, const QList<RegValue>& vValues,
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
            vStored.append({Join(loc.sGroup, value.sName), vStore});
        }
        return Change(loc, fRaiseErrors, [&](QSettings& s) {
            s.remove(Join(loc.sGroup, KeyMarker));
            for (const auto& [sKey, vValue] : vStored)
                s.setValue(sKey, vValue);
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
        if (!QFileInfo::exists(loc.sFile))
            return false;
        if (loc.sGroup.isEmpty())
            return true;
        QSettings settings(loc.sFile, RegFormat());
        settings.beginGroup(loc.sGroup);
        return !settings.childKeys().isEmpty() || !settings.childGroups().isEmpty();
    }

    bool ValueExists(quint32 eHKey, const QString& sKeyPath, const QString& sValName) override
    {
        KeyLocation loc;
        if (!Locate(sKeyPath, eHKey, loc, false) || !ValidValueName(sValName, false))
            return false;
        if (!QFileInfo::exists(loc.sFile))
            return false;
        QSettings settings(loc.sFile, RegFormat());
        return settings.contains(Join(loc.sGroup, sValName));
    }

    bool CreateKey(quint32 eHKey, const QString& sKeyPath) override
    {
        KeyLocation loc;
        if (!Locate(sKeyPath, eHKey, loc, false))
            return false;
        if (KeyExists(eHKey, sKeyPath))
            return true;
        if (loc.sGroup.isEmpty()) {
            // The product key is its file; an empty file is an empty key.
            if (!QDir().mkpath(QFileInfo(loc.sFile).absolutePath()))
                return false;
            QFile file(loc.sFile);
            return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.exists();
        }
        return Change(loc, false,
                      [&](QSettings& s) { s.setValue(Join(loc.sGroup, KeyMarker), QVariant()); });
    }

    bool DeleteKey(quint32 eHKey, const QString& sKeyPath) override
    {
        KeyLocation loc;
        if (!Locate(sKeyPath, eHKey, loc, false) || !KeyExists(eHKey, sKeyPath))
            return false;
        if (loc.sGroup.isEmpty())
            return QFile::remove(loc.sFile);
        return Change(loc, false, [&](QSettings& s) { s.remove(loc.sGroup); });
    }

private:
    static QString Join(const QString& sGroup, const QString& sName)
    {
        return sGroup.isEmpty() ? sName : sGroup + QLatin1Char('/') + sName;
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

    // Applies a change and writes the file at once. A file that could not be
    // read is not written: it would be replaced by less than it holds.
    template <typename Fn>
    static bool Change(const KeyLocation& loc, bool fRaiseErrors, Fn fnChange)
    {
        if (!QDir().mkpath(QFileInfo(loc.sFile).absolutePath()))
            return Fail(fRaiseErrors, ErrPathFileAccess,
                        QStringLiteral("Der Ordner '%1' kann nicht angelegt werden.")
                            .arg(QFileInfo(loc.sFile).absolutePath()));
        QSettings settings(loc.sFile, RegFormat());
        if (settings.status() != QSettings::NoError)
            return Fail(fRaiseErrors, ErrPathFileAccess,
                        QStringLiteral("Die Einstellungsdatei '%1' kann nicht gelesen werden.")
                            .arg(loc.sFile));
        fnChange(settings);
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return Fail(fRaiseErrors, ErrPathFileAccess,
                        QStringLiteral("Die Einstellungsdatei '%1' kann nicht geschrieben werden.")
                            .arg(loc.sFile));
        return true;
    }
};

} // namespace

bool WriteRegistryValues(const QString& sKeyPath, quint32 eHKey, const QList<RegValue>& vValues,
                         bool fRaiseErrors)
{
    return Registry::WriteValues(sKeyPath, eHKey, vValues, fRaiseErrors);
}

std::unique_ptr<IRegistry> NewRegistry()
{
    return std::make_unique<Registry>();
}

} // namespace tmfw

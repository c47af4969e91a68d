/*
 * Converts the data of each dialog between a typed struct and the string-keyed map that crosses
 * the modal seam. One call uses the map four times: fwShowForm writes the caller's form, the
 * registered runner reads it into a form of its own and writes the answer back, and fwShowForm
 * reads that. Write changes single entries and leaves the rest of the map alone. A key must be
 * spelled alike in Read and Write, because a missing one raises no error and just reads as the
 * default.
 */
#include "mForms.h"

#include "tmfw/SecretBytes.h"

namespace qbx {

namespace {

// A missing key or a value of another type gives nullptr, which the forms accept as "no owner".
QObject* ObjectOf(const QVariantMap& v, const char* szKey)
{
    return v.value(QLatin1String(szKey)).value<QObject*>();
}

// The variant holds a bare pointer without the tracking of QPointer, so the object has to live
// until Read has put it into a QPointer again.
QVariant ObjectValue(const QPointer<QObject>& p)
{
    return QVariant::fromValue<QObject*>(p.data());
}

} // namespace

// ---------------------------------------------------------------- frmPassword

const QString& PasswordForm::Name()
{
    // The name is the key under which the runner is registered and looked up. As a local static it
    // is built on the first call, so it is ready even when a registration runs before main().
    static const QString s = QStringLiteral("frmPassword");
    return s;
}

// The caller's form and the runner's form are two objects, so this runs on both sides of the seam.
// The deleted copy operations keep further copies of the struct from arising.
PasswordForm::~PasswordForm()
{
    tmfw::SecretBytes::WipeString(sPW);
    tmfw::SecretBytes::WipeString(txtPW);
}

void PasswordForm::Read(const QVariantMap& v)
{
    sDataFile = v.value(QStringLiteral("sDataFile")).toString();
    sPW = v.value(QStringLiteral("sPW")).toString();
    sSalt = v.value(QStringLiteral("sSalt")).toString();
    const int lMode = v.value(QStringLiteral("eMode")).toInt();
    // A missing or unknown number becomes Query, so eMode holds one of its three values: 2 gives
    // Change, 7 gives Query.
    eMode = lMode == 1   ? ePasswordMode::Create
            : lMode == 2 ? ePasswordMode::Change
                         : ePasswordMode::Query;
    fAllowBrowseButton = v.value(QStringLiteral("fAllowBrowseButton")).toBool();
    sReason = v.value(QStringLiteral("sReason")).toString();
    pOwner = ObjectOf(v, "pOwner");
    // The default true matters: without the key, toBool() would give false and an unanswered
    // dialog would read as confirmed.
    chkCancel = v.value(QStringLiteral("chkCancel"), true).toBool();
    chkReload = v.value(QStringLiteral("chkReload")).toBool();
    chkNewDataFile = v.value(QStringLiteral("chkNewDataFile")).toBool();
    txtPW = v.value(QStringLiteral("txtPW")).toString();
    lblPathTag = v.value(QStringLiteral("lblPathTag")).toString();
}

void PasswordForm::Write(QVariantMap& v) const
{
    v.insert(QStringLiteral("sDataFile"), sDataFile);
    // The current password of mode 2 goes in for the comparison only; an
    // empty one (the dialog's answer) leaves nothing in the map.
    if (sPW.isEmpty())
        v.remove(QStringLiteral("sPW"));
    else
        v.insert(QStringLiteral("sPW"), sPW);
    v.insert(QStringLiteral("sSalt"), sSalt);
    v.insert(QStringLiteral("eMode"), int(eMode));
    v.insert(QStringLiteral("fAllowBrowseButton"), fAllowBrowseButton);
    // An empty reason adds no key, and Read turns the missing key back into an empty string. An
    // entry already in the map stays.
    if (!sReason.isEmpty())
        v.insert(QStringLiteral("sReason"), sReason);
    if (pOwner)
        v.insert(QStringLiteral("pOwner"), ObjectValue(pOwner));
    v.insert(QStringLiteral("chkCancel"), chkCancel);
    v.insert(QStringLiteral("chkReload"), chkReload);
    v.insert(QStringLiteral("chkNewDataFile"), chkNewDataFile);
    v.insert(QStringLiteral("lblPathTag"), lblPathTag);
    // The typed password travels only with a confirmed answer. The map is the one the caller's
    // Write filled, so merely skipping the insert could leave an older password in it; hence the
    // remove.
    if (!chkCancel && !txtPW.isEmpty())
        v.insert(QStringLiteral("txtPW"), txtPW);
    else
        v.remove(QStringLiteral("txtPW"));
}

// ---------------------------------------------------------------- frmDataFile

const QString& DataFileForm::Name()
{
    static const QString s = QStringLiteral("frmDataFile");
    return s;
}

void DataFileForm::Read(const QVariantMap& v)
{
    pOwner = ObjectOf(v, "pOwner");
    chkCancel = v.value(QStringLiteral("chkCancel"), true).toBool();
    pubDataFile = v.value(QStringLiteral("pubDataFile")).toString();
    fNewDataFile = v.value(QStringLiteral("fNewDataFile")).toBool();
}

void DataFileForm::Write(QVariantMap& v) const
{
    if (pOwner)
        v.insert(QStringLiteral("pOwner"), ObjectValue(pOwner));
    v.insert(QStringLiteral("chkCancel"), chkCancel);
    v.insert(QStringLiteral("pubDataFile"), pubDataFile);
    v.insert(QStringLiteral("fNewDataFile"), fNewDataFile);
}

// ---------------------------------------------------------------- frmOptions

const QString& OptionsForm::Name()
{
    static const QString s = QStringLiteral("frmOptions");
    return s;
}

// The seconds are taken as they come: a missing or non-numeric value reads as 0, and no range is
// checked here.
void OptionsForm::Read(const QVariantMap& v)
{
    pOwner = ObjectOf(v, "pOwner");
    LockAfterSeconds = v.value(QStringLiteral("LockAfterSeconds")).toInt();
    LockOnScreenLock = v.value(QStringLiteral("LockOnScreenLock")).toBool();
    LockOnMinimize = v.value(QStringLiteral("LockOnMinimize")).toBool();
    ClearClipboardSeconds = v.value(QStringLiteral("ClearClipboardSeconds")).toInt();
    AutoSave = v.value(QStringLiteral("AutoSave")).toBool();
    SaveOnLock = v.value(QStringLiteral("SaveOnLock")).toBool();
    chkCancel = v.value(QStringLiteral("chkCancel"), true).toBool();
}

void OptionsForm::Write(QVariantMap& v) const
{
    if (pOwner)
        v.insert(QStringLiteral("pOwner"), ObjectValue(pOwner));
    v.insert(QStringLiteral("LockAfterSeconds"), LockAfterSeconds);
    v.insert(QStringLiteral("LockOnScreenLock"), LockOnScreenLock);
    v.insert(QStringLiteral("LockOnMinimize"), LockOnMinimize);
    v.insert(QStringLiteral("ClearClipboardSeconds"), ClearClipboardSeconds);
    v.insert(QStringLiteral("AutoSave"), AutoSave);
    v.insert(QStringLiteral("SaveOnLock"), SaveOnLock);
    v.insert(QStringLiteral("chkCancel"), chkCancel);
}

// ---------------------------------------------------------------- dlgNewDataFile

const QString& NewDataFileForm::Name()
{
    static const QString s = QStringLiteral("dlgNewDataFile");
    return s;
}

// This form has no chkCancel; an empty sPath is the sign of a cancelled dialog. A path preset by
// the caller comes back unchanged unless the runner clears it.
void NewDataFileForm::Read(const QVariantMap& v)
{
    pOwner = ObjectOf(v, "pOwner");
    sPath = v.value(QStringLiteral("sPath")).toString();
}

void NewDataFileForm::Write(QVariantMap& v) const
{
    if (pOwner)
        v.insert(QStringLiteral("pOwner"), ObjectValue(pOwner));
    v.insert(QStringLiteral("sPath"), sPath);
}

// ---------------------------------------------------------------- dlgReplacedFile

const QString& ReplacedFileForm::Name()
{
    static const QString s = QStringLiteral("dlgReplacedFile");
    return s;
}

void ReplacedFileForm::Read(const QVariantMap& v)
{
    sText = v.value(QStringLiteral("sText")).toString();
    const QString s = v.value(QStringLiteral("eAnswer")).toString();
    // The answer travels as a lower-case word. Anything else, such as a missing key or "Merge"
    // with a capital, reads as Cancel, the choice that neither merges nor overwrites.
    answer = s == QLatin1String("merge")       ? eAnswer::Merge
             : s == QLatin1String("overwrite") ? eAnswer::Overwrite
                                               : eAnswer::Cancel;
}

void ReplacedFileForm::Write(QVariantMap& v) const
{
    v.insert(QStringLiteral("sText"), sText);
    // These words must match the comparisons in Read, or an answer would come back as Cancel.
    v.insert(QStringLiteral("eAnswer"), answer == eAnswer::Merge       ? QStringLiteral("merge")
                                        : answer == eAnswer::Overwrite ? QStringLiteral("overwrite")
                                                                       : QStringLiteral("cancel"));
}

// ---------------------------------------------------------------- fuFwCore

const QString& CoreErrorForm::Name()
{
    static const QString s = QStringLiteral("fuFwCore");
    return s;
}

// The three values are the arguments of fuFwCore::SetError. They only travel towards the dialog;
// the form has no field for an answer.
void CoreErrorForm::Read(const QVariantMap& v)
{
    pOwner = ObjectOf(v, "pOwner");
    lNumber = v.value(QStringLiteral("lNumber")).toInt();
    sSource = v.value(QStringLiteral("sSource")).toString();
    sDescription = v.value(QStringLiteral("sDescription")).toString();
}

void CoreErrorForm::Write(QVariantMap& v) const
{
    if (pOwner)
        v.insert(QStringLiteral("pOwner"), ObjectValue(pOwner));
    v.insert(QStringLiteral("lNumber"), lNumber);
    v.insert(QStringLiteral("sSource"), sSource);
    v.insert(QStringLiteral("sDescription"), sDescription);
}

// ---------------------------------------------------------------- frmSplash

const QString& SplashForm::Name()
{
    static const QString s = QStringLiteral("frmSplash");
    return s;
}

void SplashForm::Read(const QVariantMap& v)
{
    // The key here is "oOwner", not "pOwner" as in the other forms; a map filled with "pOwner"
    // would leave the owner null.
    oOwner = ObjectOf(v, "oOwner");
    pIcon = v.value(QStringLiteral("pIcon")).value<QIcon>();
    fNoCopyrightInfo = v.value(QStringLiteral("fNoCopyrightInfo")).toBool();
    sURL = v.value(QStringLiteral("sURL")).toString();
    sEMail = v.value(QStringLiteral("sEMail")).toString();
}

void SplashForm::Write(QVariantMap& v) const
{
    if (oOwner)
        v.insert(QStringLiteral("oOwner"), ObjectValue(oOwner));
    v.insert(QStringLiteral("pIcon"), pIcon);
    v.insert(QStringLiteral("fNoCopyrightInfo"), fNoCopyrightInfo);
    v.insert(QStringLiteral("sURL"), sURL);
    v.insert(QStringLiteral("sEMail"), sEMail);
}

} // namespace qbx

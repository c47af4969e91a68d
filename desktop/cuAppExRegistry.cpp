/*
 * Turns a key relative to the application key into a full registry path and passes the request to
 * the framework's registry object. Each request builds its path with FullKeyPath inside a try
 * block, and a failure goes to fwErrRaise with the class and method name. The application key is
 * the only state, so SetAppKey must come before the first request.
 */
#include "cuAppExRegistry.h"

#include "muFwHlp.h"

using namespace tmfw;

namespace {
const QString ClassName = QStringLiteral("cuAppExRegistry");
}

QString cuAppExRegistry::FullKeyPath(const QString& sKey) const
{
    // The callers run this inside their try blocks, so the error for an empty key also passes
    // through their catch and fwErrRaise.
    if (m_sAppKey.isEmpty())
        throw FwError(ErrNoAppKey,
                      QStringLiteral("Vor dem Ausführen dieser Methode muss der Wert der ") +
                          QStringLiteral("Eigenschaft <AppKey> eingestellt werden."),
                      ClassName);
    IStringTools& st = fwStringTools();
    const QString sSep = QStringLiteral("\\");
    // Both parts end in a backslash, so callers can append a value name directly: "Software\App"
    // and "Security" give "Software\App\Security\".
    return st.EnsureTrailing(m_sAppKey, sSep) + st.EnsureTrailing(sKey, sSep);
}

QVariant cuAppExRegistry::GetSetting(const QString& sKey, const QString& sValName, quint32 eHKey,
                                     const QVariant& vDefault, bool fRaiseErrors)
{
    try {
        // ReadValue takes key and value name as one path, while ValueExists below takes them apart
        // and wants the hive first.
        const QString sPath = FullKeyPath(sKey) + sValName;
        return fwFramework().Library().Registry().ReadValue(sPath, eHKey, vDefault, fRaiseErrors);
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("GetSetting"));
    }
}

bool cuAppExRegistry::SaveSetting(const QString& sKey, const QString& sValName, quint32 eHKey,
                                  const QVariant& vNewData, int eValType, bool fRaiseErrors)
{
    try {
        const QString sPath = FullKeyPath(sKey) + sValName;
        return fwFramework().Library().Registry().WriteValue(sPath, vNewData, eHKey, eValType,
                                                             fRaiseErrors);
    } catch (...) {
        // Reports under the method's own name, so keep this text in step when renaming.
        fwErrRaise(0, ClassName, QStringLiteral("SaveSetting"));
    }
}

bool cuAppExRegistry::KeyExists(const QString& sKey, quint32 eHKey)
{
    try {
        const QString sPath = FullKeyPath(sKey);
        return fwFramework().Library().Registry().KeyExists(eHKey, sPath);
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("KeyExists"));
    }
}

bool cuAppExRegistry::ValueExists(const QString& sKey, const QString& sValName, quint32 eHKey)
{
    try {
        const QString sPath = FullKeyPath(sKey);
        return fwFramework().Library().Registry().ValueExists(eHKey, sPath, sValName);
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("ValueExists"));
    }
}

bool cuAppExRegistry::KeyCreate(quint32 eHKey, const QString& sNewKeyName)
{
    try {
        const QString sPath = FullKeyPath(sNewKeyName);
        return fwFramework().Library().Registry().CreateKey(eHKey, sPath);
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("KeyCreate"));
    }
}

bool cuAppExRegistry::KeyDelete(quint32 eHKey, const QString& sKey)
{
    try {
        const QString sPath = FullKeyPath(sKey);
        return fwFramework().Library().Registry().DeleteKey(eHKey, sPath);
    } catch (...) {
        fwErrRaise(0, ClassName, QStringLiteral("KeyDelete"));
    }
}

// Reads and writes the program's values below its application key.
#pragma once

#include "tmfw/Framework.h"

#include <QString>
#include <QVariant>

class cuAppExRegistry
{
public:
    // The registry path of the application key below the hive, without a
    // trailing backslash ("Software\Tessmark\Quillbox\2.0").
    QString AppKey() const { return m_sAppKey; }
    void SetAppKey(const QString& s) { m_sAppKey = s; }

    // sKey is a sub-key path relative to the application key ("" for the key
    // itself, "MainForm\FontListBox" for a deeper one). A missing value gives
    // vDefault.
    QVariant GetSetting(const QString& sKey, const QString& sValName, quint32 eHKey,
                        const QVariant& vDefault, bool fRaiseErrors = false);
    // eValType 1 (text) or 4 (32-bit number). True when written.
    bool SaveSetting(const QString& sKey, const QString& sValName, quint32 eHKey,
                     const QVariant& vNewData, int eValType, bool fRaiseErrors = false);
    bool KeyExists(const QString& sKey, quint32 eHKey);
    bool ValueExists(const QString& sKey, const QString& sValName, quint32 eHKey);
    bool KeyCreate(quint32 eHKey, const QString& sNewKeyName);
    bool KeyDelete(quint32 eHKey, const QString& sKey);

private:
    // "AppKey\sKey\"; raises the missing-AppKey error before anything else.
    QString FullKeyPath(const QString& sKey) const;

    QString m_sAppKey;
};

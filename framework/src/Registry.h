// What the framework's own services use of the registry beyond IRegistry.
#pragma once

#include "tmfw/Framework.h"

namespace tmfw {

struct RegValue
{
    QString sName;
    QVariant vData;
    int eValType = RegSz;
};

// Writes several values below one key (path with or without the trailing
// "\") with a single replacement of the settings file, so that they land
// together or not at all, and one disk flush serves them all.
// reg is the framework's own registry service.
bool WriteRegistryValues(IRegistry& reg, const QString& sKeyPath, quint32 eHKey,
                         const QList<RegValue>& vValues, bool fRaiseErrors);

} // namespace tmfw

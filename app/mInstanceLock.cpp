/*
 * Builds the lock file's path, using the temporary folder when Qt names no runtime folder.
 */
#include "mInstanceLock.h"

#include "mConst.h"

#include <QDir>
#include <QStandardPaths>

QString InstanceLockPath()
{
    QString sDir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (sDir.isEmpty())
        sDir = QDir::tempPath();
    return QDir(sDir).filePath(qbx::AppTitle + qbx::MutexSuffix + QStringLiteral(".lock"));
}

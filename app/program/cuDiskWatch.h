// Watches the open data file on disk for another program's version (a sync
// tool, another machine): the file and its folder (a file replaced by a
// rename is seen too), changes in a burst looked at once after a quiet
// time, the version last offered never offered again, and the conflict
// copies a sync tool leaves beside the file, each offered once per run.
// Whether the file holds other content is the document's one test
// (pApp::FileChangedOnDisk); the watch only signals, the window shows.
#pragma once

#include "tmfw/Framework.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QFileSystemWatcher;
class QTimer;

class cuDiskWatch : public QObject
{
    Q_OBJECT

public:
    explicit cuDiskWatch(QObject* pParent = nullptr);

    // Watches the application's data file now (a new name forgets the version
    // skipped and looks for conflict copies).
    void Follow();
    // Looks again at once (the window was activated).
    void CheckNow();
    // The version on disk that was just offered is not offered again (a
    // reload cancelled, or changes left for the save to merge).
    void SkipOfferedVersion();
    void ClearSkipped();
    // Conflict copies beside the data file not offered before; each is
    // returned once per run.
    QStringList TakeNewConflictCopies();
    bool HasNewConflictCopies() const;

signals:
    // The data file on disk holds a version not offered before.
    void ChangedOnDisk();
    // The data file is gone from disk (deleted, moved away); once until it
    // is there again.
    void GoneFromDisk();
    // Conflict copies lie beside the data file: after it was followed, and
    // whenever a sync tool puts a new one there while it is open.
    void ConflictCopiesSeen();

private:
    void Check();

    QFileSystemWatcher* m_pWatcher = nullptr;
    QTimer* m_pSettle = nullptr;
    QString m_sPath;
    tmfw::FileStamp m_offered;
    tmfw::FileStamp m_skipped;
    bool m_fGoneSaid = false;
    QStringList m_vOfferedCopies;
};

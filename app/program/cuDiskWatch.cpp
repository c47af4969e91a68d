#include "cuDiskWatch.h"

#include "mMerge.h"
#include "muFwHlp.h"
#include "pApp.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QTimer>

#include <utility>

namespace {

// Changes reported in a burst (a sync tool writes, renames, touches) are
// looked at once, after this quiet time.
constexpr int SettleMs = 400;

} // namespace

cuDiskWatch::cuDiskWatch(QObject* pParent) : QObject(pParent)
{
    m_pWatcher = new QFileSystemWatcher(this);
    m_pSettle = new QTimer(this);
    m_pSettle->setSingleShot(true);
    m_pSettle->setInterval(SettleMs);
    connect(m_pWatcher, &QFileSystemWatcher::fileChanged, m_pSettle, qOverload<>(&QTimer::start));
    connect(m_pWatcher, &QFileSystemWatcher::directoryChanged, m_pSettle,
            qOverload<>(&QTimer::start));
    connect(m_pSettle, &QTimer::timeout, this, &cuDiskWatch::Check);
    if (auto* pGui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(pGui, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState e) {
                    if (e == Qt::ApplicationActive)
                        CheckNow();
                });
}

void cuDiskWatch::Follow()
{
    QString sPath;
    try {
        if (App())
            sPath = App()->DataFilename();
    } catch (...) {
        // Nothing to watch then.
    }
    const QString sFolder = sPath.isEmpty() ? QString() : QFileInfo(sPath).absolutePath();
    if (sPath != m_sPath) {
        if (!m_pWatcher->files().isEmpty())
            m_pWatcher->removePaths(m_pWatcher->files());
        if (!m_pWatcher->directories().isEmpty())
            m_pWatcher->removePaths(m_pWatcher->directories());
        m_sPath = sPath;
        m_fGoneSaid = false;
        ClearSkipped();
        if (!sPath.isEmpty())
            QTimer::singleShot(0, this, &cuDiskWatch::ConflictCopiesSeen);
    }
    if (sPath.isEmpty())
        return;
    // A file replaced by a rename is no longer watched under its name.
    if (QFileInfo::exists(sPath) && !m_pWatcher->files().contains(sPath))
        m_pWatcher->addPath(sPath);
    if (!m_pWatcher->directories().contains(sFolder))
        m_pWatcher->addPath(sFolder);
}

void cuDiskWatch::CheckNow()
{
    m_pSettle->start(0);
}

void cuDiskWatch::SkipOfferedVersion()
{
    m_skipped = m_offered;
}

void cuDiskWatch::ClearSkipped()
{
    m_skipped = tmfw::FileStamp();
}

void cuDiskWatch::Check()
{
    try {
        if (!App() || !App()->DataFile())
            return;
        Follow();
        // A sync tool that could not settle a conflict leaves its copy in
        // the folder while the file is open.
        if (HasNewConflictCopies())
            emit ConflictCopiesSeen();
        if (App()->FileGoneFromDisk()) {
            if (std::exchange(m_fGoneSaid, true))
                return;
            emit GoneFromDisk();
            return;
        }
        m_fGoneSaid = false;
        if (!App()->FileChangedOnDisk())
            return;
        const tmfw::FileStamp now = fwStringTools().FileStampOf(m_sPath);
        if (m_skipped.fExists && now == m_skipped)
            return;
        m_offered = now;
    } catch (...) {
        // Unreadable now: the next change or activation looks again, and a
        // save says what is wrong.
        return;
    }
    emit ChangedOnDisk();
}

bool cuDiskWatch::HasNewConflictCopies() const
{
    if (m_sPath.isEmpty())
        return false;
    for (const QString& sCopy : qbx::ConflictCopiesOf(m_sPath))
        if (!m_vOfferedCopies.contains(sCopy))
            return true;
    return false;
}

QStringList cuDiskWatch::TakeNewConflictCopies()
{
    QStringList vNew;
    if (m_sPath.isEmpty())
        return vNew;
    for (const QString& sCopy : qbx::ConflictCopiesOf(m_sPath)) {
        if (m_vOfferedCopies.contains(sCopy))
            continue;
        m_vOfferedCopies.append(sCopy);
        vNew.append(sCopy);
    }
    return vNew;
}

#include "cuSingleInstance.h"

#include "mConst.h"
#include "mInstanceLock.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

namespace {

const QByteArray ActivateRequest("activate\n");
const QByteArray LockRequest("lock\n");
// "open ", the path in Base64 (UTF-8), a line end.
const QByteArray OpenRequest("open ");
const QByteArray AnswerDone("1\n");
const QByteArray AnswerFailed("0\n");
// A request is one line holding at most a path; anything longer is not from
// a Quillbox.
constexpr qint64 MaxRequestSize = 16384;
constexpr qint64 MaxAnswerSize = 64;
// Longer than any write of quillbox-cli takes.
constexpr int CliWaitMs = 5000;
// How long a lock file may stand without an owner in it before it counts as
// abandoned. Its owner writes its process id the moment after creating it.
constexpr int OwnerlessLockMs = 1000;

// A lock file whose owner cannot be read was either created a moment ago by a
// start that is about to write its process id into it, or left empty by a
// process killed in between. The first soon names its owner; the second never
// does, and without this every later start would report a running instance.
// Waits until the file names an owner (false: the caller goes on as with any
// held lock) or has been ownerless for OwnerlessLockMs; then removes it and
// takes the lock. A second file beside it keeps two starts from both
// removing: the second would remove the lock the first has just taken.
bool TakeOwnerlessLock(QLockFile& lock)
{
    const QString sPath = lock.fileName();
    const QDeadlineTimer deadline(2 * OwnerlessLockMs);
    for (;;) {
        if (lock.getLockInfo(nullptr, nullptr, nullptr))
            return false;
        const QFileInfo fi(sPath);
        if (!fi.exists())
            return lock.tryLock(0);
        // A time ahead of the clock cannot be a start of this moment either.
        if (qAbs(fi.lastModified().msecsTo(QDateTime::currentDateTime())) >= OwnerlessLockMs) {
            QLockFile guard(sPath + QStringLiteral(".rmlock"));
            if (!guard.tryLock(OwnerlessLockMs))
                return false;
            if (lock.getLockInfo(nullptr, nullptr, nullptr))
                return false;
            QFile::remove(sPath);
            return lock.tryLock(0);
        }
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
}

} // namespace

cuSingleInstance::cuSingleInstance(std::function<bool()> fnActivate, QObject* pParent)
    : QObject(pParent), m_fnActivate(std::move(fnActivate))
{
}

cuSingleInstance::~cuSingleInstance()
{
    Release();
}

QString cuSingleInstance::ServerName()
{
    const QFileInfo lock(InstanceLockPath());
    return lock.dir().filePath(qbx::AppTitle + qbx::MutexSuffix + QStringLiteral(".socket"));
}

cuSingleInstance::eLockResult cuSingleInstance::Lock()
{
    if (IsHeld())
        return Taken;
    auto pLock = std::make_unique<QLockFile>(InstanceLockPath());
    // The lock is held for the whole run: its age says nothing about whether
    // its owner still lives (QLockFile would otherwise take a lock older than
    // 30 seconds for stale). A dead owner is still recognised by its process id.
    pLock->setStaleLockTime(0);
    if (!pLock->tryLock(0)) {
        if (pLock->error() != QLockFile::LockFailedError)
            return Unavailable;
        // quillbox-cli holds the same lock for the moment of a write; that is
        // no running program, so the start waits for it.
        QString sOwner;
        const bool fOwnerKnown = pLock->getLockInfo(nullptr, nullptr, &sOwner);
        const bool fTaken =
            fOwnerKnown ? sOwner == QLatin1String("quillbox-cli") && pLock->tryLock(CliWaitMs)
                        : TakeOwnerlessLock(*pLock);
        if (!fTaken)
            return pLock->error() == QLockFile::LockFailedError ? HeldByOther : Unavailable;
    }
    m_pLock = std::move(pLock);

    // Holding the lock, no other instance listens: a socket left by a killed
    // instance may be removed.
    const QString sName = ServerName();
    QLocalServer::removeServer(sName);
    m_pServer = new QLocalServer(this);
    m_pServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_pServer, &QLocalServer::newConnection, this, &cuSingleInstance::OnNewConnection);
    // Without the server a second start cannot reach this instance and tells
    // the user so; the lock itself still works.
    m_pServer->listen(sName);
    return Taken;
}

void cuSingleInstance::Release()
{
    if (m_pServer) {
        m_pServer->close();
        delete m_pServer;
        m_pServer = nullptr;
    }
    if (m_pLock) {
        m_pLock->unlock();
        m_pLock.reset();
    }
}

void cuSingleInstance::OnNewConnection()
{
    while (QLocalSocket* pSocket = m_pServer->nextPendingConnection()) {
        connect(pSocket, &QLocalSocket::disconnected, pSocket, &QObject::deleteLater);
        connect(pSocket, &QLocalSocket::readyRead, this, [this, pSocket] { OnReadyRead(pSocket); });
        if (pSocket->bytesAvailable() > 0)
            OnReadyRead(pSocket);
    }
}

void cuSingleInstance::OnReadyRead(QLocalSocket* pSocket)
{
    if (pSocket->bytesAvailable() > MaxRequestSize) {
        pSocket->abort();
        return;
    }
    if (!pSocket->canReadLine())
        return;
    const QByteArray request = pSocket->readLine(MaxRequestSize);
    QString sOpenPath;
    if (request.startsWith(OpenRequest) && request.endsWith('\n')) {
        const auto decoded = QByteArray::fromBase64Encoding(
            request.mid(OpenRequest.size()).chopped(1), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            sOpenPath = QString::fromUtf8(*decoded);
    }
    if (request == LockRequest) {
        // The lock may save first and report a failure in a window: the
        // asking start has its answer before that.
        pSocket->write(m_fnLock ? AnswerDone : AnswerFailed);
        pSocket->flush();
        pSocket->disconnectFromServer();
        if (m_fnLock)
            QTimer::singleShot(0, this, [this] {
                if (m_fnLock)
                    m_fnLock();
            });
        return;
    }
    bool fDone = false;
    if ((request == ActivateRequest || !sOpenPath.isEmpty()) && m_fnActivate) {
        // The request comes from outside; whatever goes wrong in bringing the
        // window forward, the asking instance gets its answer.
        try {
            fDone = m_fnActivate();
        } catch (...) {
            fDone = false;
        }
    }
    pSocket->write(fDone ? AnswerDone : AnswerFailed);
    pSocket->flush();
    pSocket->disconnectFromServer();
    // The open may ask questions (save first? the password): the asking
    // start must not wait for them.
    if (!sOpenPath.isEmpty() && m_fnOpen)
        QTimer::singleShot(0, this, [this, sOpenPath] { m_fnOpen(sOpenPath); });
}

bool cuSingleInstance::AskRunningInstance(const QString& sOpenPath, int lTimeoutMs)
{
    return Ask(sOpenPath.isEmpty() ? ActivateRequest
                                   : OpenRequest + sOpenPath.toUtf8().toBase64() + QByteArray("\n"),
               lTimeoutMs) == AnsweredDone;
}

cuSingleInstance::eLockAnswer cuSingleInstance::AskRunningInstanceToLock(int lTimeoutMs)
{
    // Without a lock file nothing runs: no need to wait for a server that is
    // about to listen.
    if (!QFileInfo::exists(InstanceLockPath()))
        return NotRunning;
    switch (Ask(LockRequest, lTimeoutMs)) {
    case AnsweredDone:
        return LockTaken;
    case AnsweredFailed:
        return LockRefused;
    case NotReached:
        break;
    }
    return NotRunning;
}

cuSingleInstance::eAsked cuSingleInstance::Ask(const QByteArray& request, int lTimeoutMs)
{
    const QDeadlineTimer deadline(lTimeoutMs);
    // The running instance may have taken the lock a moment ago and not be
    // listening yet; a lock holder that does not listen at all (a writing
    // quillbox-cli) is given up on sooner.
    const QDeadlineTimer connectDeadline(qMin(lTimeoutMs, 2000));
    const QString sName = ServerName();
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(sName);
        if (socket.waitForConnected(qBound(1, int(connectDeadline.remainingTime()), 500)))
            break;
        if (connectDeadline.hasExpired())
            return NotReached;
        QThread::msleep(100);
    }
    socket.write(request);
    if (!socket.waitForBytesWritten(qMax(1, int(deadline.remainingTime()))))
        return AnsweredFailed;
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || socket.state() != QLocalSocket::ConnectedState ||
            !socket.waitForReadyRead(qMax(1, int(deadline.remainingTime()))))
            break;
    }
    return socket.canReadLine() && socket.readLine(MaxAnswerSize) == AnswerDone ? AnsweredDone
                                                                                : AnsweredFailed;
}

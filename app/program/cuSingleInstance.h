// One running program per user session: a lock file that the running instance
// holds for its whole run, and a local server on which a second start asks it
// to bring its window forward.
#pragma once

#include <QLockFile>
#include <QObject>

#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;

class cuSingleInstance : public QObject
{
    Q_OBJECT
public:
    enum eLockResult
    {
        Taken,       // this process is the running instance now
        HeldByOther, // another instance runs
        Unavailable, // no lock could be made; the program runs without the check
    };

    // fnActivate brings this instance's window forward when a second start asks.
    explicit cuSingleInstance(std::function<bool()> fnActivate, QObject* pParent = nullptr);
    ~cuSingleInstance() override;

    // Takes the lock at InstanceLockPath() and starts listening. A lock left by
    // a process that no longer runs is taken over, and so is a lock file that
    // has named no owner for a second (its start was killed before it wrote
    // its process id).
    eLockResult Lock();
    void Release();
    bool IsHeld() const { return m_pLock && m_pLock->isLocked(); }

    // The server's socket, beside the lock file.
    static QString ServerName();
    // Asks the running instance to come forward; true when it answered that
    // its window is in front. Waits at most lTimeoutMs for the answer. With
    // sOpenPath (a data file named on this start's command line, a double
    // click in the file manager) the running instance is also handed that
    // path and offers to open it.
    static bool AskRunningInstance(const QString& sOpenPath = QString(), int lTimeoutMs = 8000);

    enum eLockAnswer
    {
        LockTaken,   // the running instance locks (or has nothing open to lock)
        LockRefused, // it runs but takes no lock requests
        NotRunning,  // no instance could be reached
    };
    // Asks the running instance to lock its window, without bringing it
    // forward (a screen locker or a shortcut asks while nobody looks).
    static eLockAnswer AskRunningInstanceToLock(int lTimeoutMs = 8000);

    // Called with a path a second start handed over, once that start has its
    // answer and control is back in the event loop.
    void SetOpenHandler(std::function<void(const QString&)> fnOpen)
    {
        m_fnOpen = std::move(fnOpen);
    }

    // Called when a start with --lock asks, once that start has its answer
    // and control is back in the event loop. Without it the answer is a
    // refusal.
    void SetLockHandler(std::function<void()> fnLock) { m_fnLock = std::move(fnLock); }

private:
    enum eAsked
    {
        AnsweredDone,
        AnsweredFailed,
        NotReached,
    };
    static eAsked Ask(const QByteArray& request, int lTimeoutMs);
    void OnNewConnection();
    void OnReadyRead(QLocalSocket* pSocket);

    std::function<bool()> m_fnActivate;
    std::function<void(const QString&)> m_fnOpen;
    std::function<void()> m_fnLock;
    std::unique_ptr<QLockFile> m_pLock;
    QLocalServer* m_pServer = nullptr;
};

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
    // a process that no longer runs is taken over.
    eLockResult Lock();
    void Release();
    bool IsHeld() const { return m_pLock && m_pLock->isLocked(); }

    // The server's socket, beside the lock file.
    static QString ServerName();
    // Asks the running instance to come forward; true when it answered that
    // its window is in front. Waits at most lTimeoutMs for the answer.
    static bool AskRunningInstance(int lTimeoutMs = 8000);

private:
    void OnNewConnection();
    void OnReadyRead(QLocalSocket* pSocket);

    std::function<bool()> m_fnActivate;
    std::unique_ptr<QLockFile> m_pLock;
    QLocalServer* m_pServer = nullptr;
};

// SIGTERM and SIGHUP end the program in order, like the end of the session:
// the signal handler only writes a byte into a socket pair, and the
// user-interface thread, woken by it, asks the program to end (EndRequested).
// Nothing else may run inside a signal handler.
#pragma once

#include <QObject>

class QSocketNotifier;

class cuEndSignals final : public QObject
{
    Q_OBJECT
public:
    // Installs the handlers for SIGTERM and SIGHUP. One object per process;
    // false when the handlers could not be installed (the signals then end
    // the process as before).
    bool Install();
    ~cuEndSignals() override;

signals:
    // On the user-interface thread, once per signal received.
    void EndRequested(int lSignal);

private:
    void ReadSignal();

    QSocketNotifier* m_pNotifier = nullptr;
};

// Reading secrets from the user's terminal and lines from standard input.
#pragma once

#include "cuCliSecret.h"

#include <QByteArray>
#include <QString>

// Asks on the controlling terminal (/dev/tty) with echo switched off and reads
// one line into out. Returns false when the process has no terminal. An
// interrupt while echo is off puts the terminal back before the process ends.
// lIdleSeconds > 0: no line by then wipes what was typed, sets *pfIdle and
// leaves out empty.
bool CliReadHiddenLine(const QString& sPrompt, cuCliSecret& out, int lIdleSeconds = 0,
                       bool* pfIdle = nullptr);

// Reads one line of standard input byte by byte, so that nothing after its line
// end is consumed. Returns false at the end of the input before any byte.
bool CliReadStdinLine(cuCliSecret& out);
// Writes all of bytes to fd (a terminal or a pipe), going on after a signal;
// stops quietly when fd takes nothing more.
void CliWriteAll(int fd, const QByteArray& bytes);

// The rest of standard input, byte for byte.
QByteArray CliReadStdinAll();

// Where the passwords of one run come from: the leading lines of standard input
// (--password-stdin) or prompts without echo on the terminal. Never from an
// argument or the environment.
#pragma once

#include "cuCliSecret.h"

#include <deque>
#include <functional>
#include <utility>

class cuCliPasswords
{
public:
    explicit cuCliPasswords(bool fFromStdin);

    bool FromStdin() const { return m_fFromStdin; }
    // With --password-stdin, takes the password lines off standard input now,
    // before the text that follows them is read. Missing lines stay empty.
    void ReadStdinLines(int nLines);
    // The password of an existing data file: the next line, or asked as "Kennwort: ".
    cuCliSecret Current();
    // A new password: the next line, or asked as "Neues Kennwort: " and
    // "Wiederholung: ". fRepeatDiffers tells whether the two typed texts differ.
    cuCliSecret NewPassword(bool& fRepeatDiffers);
    // With --password-stdin, where the next lines come from once those read
    // at the start are used up: the input of a session, which reads a
    // password line only when a command asks for one. False at its end.
    void SetLineSource(std::function<bool(cuCliSecret&)> fn) { m_lineSource = std::move(fn); }
    // A session's idle time (0: none): a password asked on the terminal that
    // is not typed by then is refused, so that the session can lock itself.
    void SetIdleSeconds(int lSeconds) { m_lIdleSeconds = lSeconds; }
    // Whether a question ran out of that time since the last call.
    bool TakeIdle() { return std::exchange(m_fIdle, false); }

private:
    cuCliSecret NextLine();
    cuCliSecret Ask(const QString& sPrompt);

    bool m_fFromStdin;
    std::deque<cuCliSecret> m_vLines;
    std::function<bool(cuCliSecret&)> m_lineSource;
    int m_lIdleSeconds = 0;
    bool m_fIdle = false;
};

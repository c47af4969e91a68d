// Where a quillbox-cli session reads its lines: standard input as a stream
// (a pipe or a file, read in blocks), or the user's terminal with a small
// line editor. Both wait at most an idle time for the next line, so that the
// session can lock itself, and both wipe what they held of the input.
#pragma once

#include "cuCliSecret.h"

#include <QByteArray>
#include <QString>

#include <vector>

class cuCliInput
{
public:
    enum class eRead
    {
        Line, // a line, without its line end
        End,  // the input ended (Strg+D on the terminal) before a line
        Idle, // nothing came within the idle time; a line begun is dropped
    };
    virtual ~cuCliInput() = default;
    // lIdleSeconds 0: wait for as long as it takes. fHistory: the line is
    // one the terminal keeps for the arrow keys (a command, not a note's text).
    virtual eRead ReadLine(const QString& sPrompt, QByteArray& line, int lIdleSeconds,
                           bool fHistory) = 0;
    // A password line off this input, for --password-stdin; false at its end.
    virtual bool ReadSecret(cuCliSecret& out) = 0;
    // The line editor of a terminal; a stream has none.
    virtual bool IsTerminal() const = 0;
    // Wipes what it keeps of the lines read so far (the terminal's history),
    // so that a locked session holds none of the notes' titles or words.
    virtual void Forget() = 0;
};

// Standard input as a stream of lines, LF or CR LF ended.
class cuCliStreamInput final : public cuCliInput
{
public:
    cuCliStreamInput() = default;
    ~cuCliStreamInput() override;
    cuCliStreamInput(const cuCliStreamInput&) = delete;
    cuCliStreamInput& operator=(const cuCliStreamInput&) = delete;

    eRead ReadLine(const QString& sPrompt, QByteArray& line, int lIdleSeconds,
                   bool fHistory) override;
    bool ReadSecret(cuCliSecret& out) override;
    bool IsTerminal() const override { return false; }
    // Keeps nothing of the lines handed out (each is wiped as it is taken).
    void Forget() override {}

private:
    // Reads more bytes behind what is buffered; false at the end of the input
    // or when nothing came by the deadline (fTimedOut then).
    bool Fill(qint64 lDeadlineMs, bool& fTimedOut);
    // Drops the bytes taken so far, wiped.
    void Compact();

    QByteArray m_buffer;
    qsizetype m_iTaken = 0;   // bytes of m_buffer already handed out
    qsizetype m_iScanned = 0; // bytes after m_iTaken known to hold no line end
    bool m_fEnded = false;
};

// The terminal on standard input: a line editor in raw mode (arrow keys, the
// common Emacs keys, a history of the commands of this session kept in
// memory only), echo and prompt on the terminal, never on standard output.
class cuCliLineEditor final : public cuCliInput
{
public:
    cuCliLineEditor();
    ~cuCliLineEditor() override;
    cuCliLineEditor(const cuCliLineEditor&) = delete;
    cuCliLineEditor& operator=(const cuCliLineEditor&) = delete;

    eRead ReadLine(const QString& sPrompt, QByteArray& line, int lIdleSeconds,
                   bool fHistory) override;
    bool ReadSecret(cuCliSecret& out) override;
    bool IsTerminal() const override { return true; }
    void Forget() override;

    static constexpr size_t MaxHistory = 500;

private:
    struct Editing;
    void Redraw(const Editing& e);
    void Write(const QByteArray& bytes);

    int m_fdOut = -1;
    std::vector<std::u32string> m_vHistory;
};

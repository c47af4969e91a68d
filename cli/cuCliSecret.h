// A password line as read from the terminal or standard input: its bytes
// (UTF-8) in locked memory that is wiped when no longer needed
// (tmfw::SecretBytes), and a mark for input longer than the buffer.
#pragma once

#include "tmfw/SecretBytes.h"

#include <QString>

#include <cstring>
#include <utility>

class cuCliSecret
{
public:
    // The longest line kept; longer input is marked as overlong, never grown into.
    static constexpr qsizetype Capacity = 1024;

    cuCliSecret() : m_bytes(Capacity) {}
    cuCliSecret(const cuCliSecret&) = delete;
    cuCliSecret& operator=(const cuCliSecret&) = delete;
    cuCliSecret(cuCliSecret&& o) noexcept
        : m_bytes(std::move(o.m_bytes)), m_fOverlong(std::exchange(o.m_fOverlong, false))
    {
    }
    cuCliSecret& operator=(cuCliSecret&& o) noexcept
    {
        if (this != &o) {
            m_bytes = std::move(o.m_bytes);
            m_fOverlong = std::exchange(o.m_fOverlong, false);
        }
        return *this;
    }

    // Adds one byte of input; bytes beyond the capacity only set the overlong mark.
    void Append(char c)
    {
        if (!m_bytes.Append(c))
            m_fOverlong = true;
    }
    // Drops a final carriage return (a line typed with CR LF).
    void ChopCarriageReturn()
    {
        if (!m_bytes.isEmpty() && m_bytes.constData()[m_bytes.size() - 1] == '\r')
            m_bytes.Truncate(m_bytes.size() - 1);
    }

    // Drops a byte-order mark in front of the line (a password file saved by
    // a Windows editor): it was never part of a password.
    void DropByteOrderMark()
    {
        if (m_bytes.size() >= 3 && std::memcmp(m_bytes.constData(), "\xEF\xBB\xBF", 3) == 0) {
            std::memmove(m_bytes.data(), m_bytes.constData() + 3, size_t(m_bytes.size() - 3));
            m_bytes.Truncate(m_bytes.size() - 3);
        }
    }

    bool IsEmpty() const { return m_bytes.isEmpty() && !m_fOverlong; }
    // Bytes that are not UTF-8 would become replacement characters in Text(),
    // and different passwords the same one.
    bool IsUtf8() const { return m_bytes.IsUtf8(); }
    bool IsOverlong() const { return m_fOverlong; }
    bool Equals(const cuCliSecret& o) const
    {
        return m_fOverlong == o.m_fOverlong && m_bytes.Equals(o.m_bytes);
    }
    // The password as text. The copy is unavoidable for the data store's API;
    // callers wipe it with tmfw::SecretBytes::WipeString when done.
    QString Text() const { return m_bytes.ToText(); }

    void Wipe()
    {
        // A moved-from line has no buffer; it gets a new one.
        if (m_bytes.capacity() == 0)
            m_bytes = tmfw::SecretBytes(Capacity);
        else
            m_bytes.Clear();
        m_fOverlong = false;
    }

private:
    tmfw::SecretBytes m_bytes;
    bool m_fOverlong = false;
};

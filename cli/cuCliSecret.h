// A password as bytes (UTF-8) that is wiped when it is no longer needed. The
// buffer is reserved once and never grows beyond it, so no reallocation leaves
// a copy behind in freed memory.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUtf8StringView>

#include <sodium.h>

class cuCliSecret
{
public:
    // The longest line kept; longer input is marked as overlong, never grown into.
    static constexpr qsizetype Capacity = 1024;

    cuCliSecret() { m_data.reserve(Capacity); }
    ~cuCliSecret() { Wipe(); }
    cuCliSecret(const cuCliSecret&) = delete;
    cuCliSecret& operator=(const cuCliSecret&) = delete;
    cuCliSecret(cuCliSecret&& o) noexcept : m_data(std::move(o.m_data)), m_fOverlong(o.m_fOverlong)
    {
        o.m_fOverlong = false;
    }
    cuCliSecret& operator=(cuCliSecret&& o) noexcept
    {
        if (this != &o) {
            Wipe();
            m_data = std::move(o.m_data);
            m_fOverlong = o.m_fOverlong;
            o.m_fOverlong = false;
        }
        return *this;
    }

    // Adds one byte of input; bytes beyond the capacity only set the overlong mark.
    void Append(char c)
    {
        if (m_data.size() < m_data.capacity() && m_data.size() < Capacity)
            m_data.append(c);
        else
            m_fOverlong = true;
    }
    // Drops a final carriage return (a line typed with CR LF).
    void ChopCarriageReturn()
    {
        if (m_data.endsWith('\r')) {
            m_data.data()[m_data.size() - 1] = '\0';
            m_data.chop(1);
        }
    }

    bool IsEmpty() const { return m_data.isEmpty() && !m_fOverlong; }
    // Bytes that are not UTF-8 would become replacement characters in Text(),
    // and different passwords the same one.
    bool IsUtf8() const { return QUtf8StringView(m_data).isValidUtf8(); }
    bool IsOverlong() const { return m_fOverlong; }
    const QByteArray& Bytes() const { return m_data; }
    // The password as text. The copy is unavoidable for the data store's API;
    // callers wipe it with WipeString when done.
    QString Text() const { return QString::fromUtf8(m_data); }

    void Wipe()
    {
        if (m_data.capacity() > 0)
            sodium_memzero(m_data.data(), size_t(m_data.capacity()));
        m_data.clear();
        m_data.reserve(Capacity);
        m_fOverlong = false;
    }

    // Overwrites a text copy of a password in place.
    static void WipeString(QString& s)
    {
        if (!s.isEmpty() && s.isDetached())
            sodium_memzero(s.data(), size_t(s.size()) * sizeof(QChar));
        s.clear();
    }

private:
    QByteArray m_data;
    bool m_fOverlong = false;
};

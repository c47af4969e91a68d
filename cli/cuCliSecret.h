// A password as bytes (UTF-8) that is wiped when it is no longer needed. The
// buffer is reserved once and never grows beyond it, so no reallocation leaves
// a copy behind in freed memory.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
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

    // Drops a byte-order mark in front of the line (a password file saved by
    // a Windows editor): it was never part of a password.
    void DropByteOrderMark()
    {
        if (m_data.startsWith("\xEF\xBB\xBF")) {
            sodium_memzero(m_data.data(), 3);
            m_data.remove(0, 3);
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
    // Exactly the bytes, a further byte-order mark included: QString::fromUtf8
    // would drop it, and a line of nothing but a mark would pass as a password.
    QString Text() const
    {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                      QStringDecoder::Flag::ConvertInitialBom);
        return utf8.decode(m_data);
    }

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

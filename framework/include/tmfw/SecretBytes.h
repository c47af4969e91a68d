// Bytes of a secret (a password as UTF-8, a derived key) in memory of their
// own: locked against swapping, fenced by guard pages and wiped when released
// (sodium_malloc). The capacity is fixed when the buffer is made, so nothing
// is ever reallocated and no copy is left behind in freed memory.
//
// The one home of this rule for the framework, the data store, the program
// and quillbox-cli; header-only, as the framework library exports no classes.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringView>
#include <QUtf8StringView>

#include <sodium.h>

#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace tmfw {

class SecretBytes
{
public:
    SecretBytes() = default;
    explicit SecretBytes(qsizetype nCapacity) { Allocate(nCapacity); }
    ~SecretBytes() { Release(); }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    SecretBytes(SecretBytes&& o) noexcept
        : m_p(std::exchange(o.m_p, nullptr)), m_nSize(std::exchange(o.m_nSize, 0)),
          m_nCapacity(std::exchange(o.m_nCapacity, 0))
    {
    }
    SecretBytes& operator=(SecretBytes&& o) noexcept
    {
        if (this != &o) {
            Release();
            m_p = std::exchange(o.m_p, nullptr);
            m_nSize = std::exchange(o.m_nSize, 0);
            m_nCapacity = std::exchange(o.m_nCapacity, 0);
        }
        return *this;
    }

    // The text as UTF-8, written straight into locked memory (no QByteArray
    // in between).
    static SecretBytes FromText(QStringView s)
    {
        QStringEncoder enc(QStringEncoder::Utf8);
        SecretBytes out(enc.requiredSpace(s.size()));
        char* pEnd = enc.appendToBuffer(out.m_p, s);
        out.m_nSize = qsizetype(pEnd - out.m_p);
        return out;
    }
    static SecretBytes FromBytes(const char* p, qsizetype n)
    {
        SecretBytes out(n);
        if (n > 0)
            std::memcpy(out.m_p, p, size_t(n));
        out.m_nSize = n;
        return out;
    }
    SecretBytes Copy() const { return FromBytes(m_p, m_nSize); }

    char* data() { return m_p; }
    const char* constData() const { return m_p; }
    const unsigned char* uData() const { return reinterpret_cast<const unsigned char*>(m_p); }
    unsigned char* uData() { return reinterpret_cast<unsigned char*>(m_p); }
    qsizetype size() const { return m_nSize; }
    qsizetype capacity() const { return m_nCapacity; }
    bool isEmpty() const { return m_nSize == 0; }

    // Adds one byte; false (and nothing added) when the buffer is full.
    bool Append(char c)
    {
        if (m_nSize >= m_nCapacity)
            return false;
        m_p[m_nSize++] = c;
        return true;
    }
    // Shortens to n bytes, wiping what is dropped.
    void Truncate(qsizetype n)
    {
        if (n < m_nSize) {
            sodium_memzero(m_p + n, size_t(m_nSize - n));
            m_nSize = n;
        }
    }
    // Fills the whole capacity (a key of a known size).
    void SetFull() { m_nSize = m_nCapacity; }
    // Wipes the content; the capacity stays.
    void Clear()
    {
        if (m_p)
            sodium_memzero(m_p, size_t(m_nCapacity));
        m_nSize = 0;
    }

    bool IsUtf8() const { return QUtf8StringView(m_p, m_nSize).isValidUtf8(); }
    // Same length and content, compared in time that does not depend on where
    // they differ.
    bool Equals(const SecretBytes& o) const
    {
        return m_nSize == o.m_nSize &&
               (m_nSize == 0 || sodium_memcmp(m_p, o.m_p, size_t(m_nSize)) == 0);
    }
    // A text copy for an API that takes a QString; wipe it with WipeString.
    // Exactly the bytes: QString::fromUtf8 drops a leading byte-order mark, and
    // a password beginning with one would be sealed under another key than its
    // verifier was made of.
    QString ToText() const
    {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                      QStringDecoder::Flag::ConvertInitialBom);
        return utf8.decode(QByteArrayView(m_p, m_nSize));
    }

    // Overwrites a text copy of a secret in place. A buffer still shared with
    // another string is only let go: wiping would first make a copy, and the
    // other owner wipes its own.
    static void WipeString(QString& s)
    {
        if (!s.isEmpty() && s.isDetached())
            sodium_memzero(s.data(), size_t(s.size()) * sizeof(QChar));
        s.clear();
    }
    static void WipeBytes(QByteArray& b)
    {
        if (!b.isEmpty() && b.isDetached())
            sodium_memzero(b.data(), size_t(b.size()));
        b.clear();
    }

private:
    void Allocate(qsizetype nCapacity)
    {
        if (sodium_init() < 0)
            throw std::bad_alloc();
        // One byte at least: an empty secret still gets a buffer of its own.
        m_p = static_cast<char*>(sodium_malloc(size_t(nCapacity > 0 ? nCapacity : 1)));
        if (!m_p)
            throw std::bad_alloc();
        m_nCapacity = nCapacity;
    }
    void Release()
    {
        // sodium_free wipes before it unlocks and frees.
        if (m_p)
            sodium_free(m_p);
        m_p = nullptr;
        m_nSize = m_nCapacity = 0;
    }

    char* m_p = nullptr;
    qsizetype m_nSize = 0;
    qsizetype m_nCapacity = 0;
};

// Wipes a text or byte copy of a secret however the scope it guards ends
// (return, raise): `const tmfw::WipeOnExit wipe(sPW);`.
template <class T> class WipeOnExit
{
public:
    explicit WipeOnExit(T& v) : m_v(v) {}
    ~WipeOnExit()
    {
        if constexpr (std::is_same_v<T, QString>)
            SecretBytes::WipeString(m_v);
        else
            SecretBytes::WipeBytes(m_v);
    }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    T& m_v;
};

} // namespace tmfw

// The keyed transform behind StringTools.KeyedTransform: seals a text into an
// envelope (Argon2id key, XChaCha20-Poly1305) or opens an envelope. Derived keys
// are kept for the run so that a save after an open derives nothing again.
// Algorithm 2 also authenticates a context given by the caller (the data
// file's header), so that an envelope opens only behind the header it was
// sealed with; algorithm 1 (earlier builds) authenticates the envelope alone.
// The password's bytes and every derived key live only in locked memory that
// is wiped when released (tmfw::SecretBytes).
#pragma once

#include "tmfw/Framework.h"
#include "tmfw/SecretBytes.h"

#include <QByteArray>
#include <QString>

namespace tmfw {

class KeyedTransform
{
public:
    static constexpr char Magic[8] = {'\x89', 'Q', 'B', 'X', 'E', 'N', 'V', '\x01'};
    static constexpr int AlgArgon2idXChaCha = 1;
    static constexpr int AlgArgon2idXChaChaBound = 2;
    static constexpr int HeaderSize = 8 + 1 + 4 + 4 + 16 + 24; // 57
    static constexpr int TagSize = 16;
    // Parameters of new envelopes: two passes over 64 MiB.
    static constexpr quint32 OpsLimit = 2;
    static constexpr quint32 MemLimitKiB = 64 * 1024;

    KeyedTransform();
    ~KeyedTransform();
    KeyedTransform(const KeyedTransform&) = delete;
    KeyedTransform& operator=(const KeyedTransform&) = delete;

    static bool IsEnvelope(const QByteArray& data);
    static KeyedEnvelopeInfo Describe(const QByteArray& data);
    QByteArray Transform(const QByteArray& data, const QString& sKey, const QByteArray& context);
    void ClearCache();

    // How often the memory-hard derivation ran.
    static quint64 DerivationCount();

private:
    struct CachedKey
    {
        unsigned char tag[32]; // keyed hash of the password, never the password
        unsigned char salt[16];
        quint32 ops;
        quint32 memKiB;
        unsigned char key[32];
    };

    QByteArray Seal(const QByteArray& plain, const QString& sKey, const QByteArray& context);
    QByteArray Open(const QByteArray& envelope, const QString& sKey, const QByteArray& context);
    static constexpr size_t MaxCachedKeys = 8;
    // Everything secret the transform keeps, in one locked buffer.
    struct KeyStore
    {
        unsigned char tagKey[32];
        size_t nKeys;
        CachedKey vKeys[MaxCachedKeys]; // newest last
    };

    void PasswordTag(const SecretBytes& pw, unsigned char* tag) const;
    const CachedKey* Find(const unsigned char* tag, const unsigned char* salt, quint32 ops,
                          quint32 memKiB) const;
    const CachedKey& Derive(const SecretBytes& pw, const unsigned char* tag,
                            const unsigned char* salt, quint32 ops, quint32 memKiB);
    KeyStore& Store() { return *reinterpret_cast<KeyStore*>(m_store.data()); }
    const KeyStore& Store() const
    {
        return *reinterpret_cast<const KeyStore*>(m_store.constData());
    }

    SecretBytes m_store;
};

} // namespace tmfw

// The keyed transform behind StringTools.KeyedTransform: seals a text into an
// envelope (Argon2id key, XChaCha20-Poly1305) or opens an envelope. Derived keys
// are kept for the run so that a save after an open derives nothing again.
// Algorithm 2 also authenticates a context given by the caller (the data
// file's header), so that an envelope opens only behind the header it was
// sealed with; algorithm 1 (earlier builds) authenticates the envelope alone.
// Algorithm 3 is algorithm 2 with the body key split (crypto_kdf, BLAKE2b)
// from a master key, Argon2id of the password and the envelope's salt, from
// which the password verifier is split too: one derivation serves both.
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
    static constexpr int AlgMasterKeyXChaCha = 3;
    static constexpr int SaltSize = 16;
    static constexpr int VerifierSize = 32;
    static constexpr int HeaderSize = 8 + 1 + 4 + 4 + 16 + 24; // 57
    static constexpr int TagSize = 16;
    static_assert(HeaderSize + TagSize == KeyedEnvelopeOverhead);
    // Parameters of new envelopes.
    static constexpr quint32 OpsLimit = KeyedPasses;
    static constexpr quint32 MemLimitKiB = KeyedMemKiB;

    KeyedTransform();
    ~KeyedTransform();
    KeyedTransform(const KeyedTransform&) = delete;
    KeyedTransform& operator=(const KeyedTransform&) = delete;

    static bool IsEnvelope(const QByteArray& data);
    static KeyedEnvelopeInfo Describe(const QByteArray& data);
    QByteArray Transform(const QByteArray& data, const QString& sKey, const QByteArray& context,
                         const QByteArray& masterSalt = {});
    QByteArrayView OpenInPlace(QByteArray& data, qsizetype lOffset, const QString& sKey,
                               const QByteArray& context);
    // IStringTools::KeyedSealInPlace.
    bool SealInPlace(QByteArray& data, const QByteArray& prefix, const QString& sKey,
                     const QByteArray& context, const QByteArray& masterSalt);
    QByteArray Verifier(const QString& sKey, const QByteArray& masterSalt);
    void ClearCache();

    // How often the memory-hard derivation ran.
    static quint64 DerivationCount();

private:
    enum KeyKind : unsigned char
    {
        BodyKey = 0,   // the Argon2id output seals the body itself (algorithms 1, 2)
        MasterKey = 1, // only subkeys split from it are ever used (algorithm 3)
    };
    struct CachedKey
    {
        unsigned char tag[32]; // keyed hash of the password, never the password
        unsigned char kind;
        unsigned char salt[16];
        quint32 ops;
        quint32 memKiB;
        unsigned char key[32];
    };

    QByteArray Seal(const QByteArray& plain, const QString& sKey, const QByteArray& context,
                    const QByteArray& masterSalt);
    // What a new envelope is sealed with: its algorithm, salt and key.
    struct SealParams
    {
        int lAlgorithm = AlgMasterKeyXChaCha;
        unsigned char salt[SaltSize]{};
        SecretBytes key;
    };
    void PrepareSeal(const QString& sKey, const QByteArray& context, const QByteArray& masterSalt,
                     SealParams& params);
    // Writes an envelope's head (magic, parameters, salt, a fresh nonce) at p.
    static void WriteHead(unsigned char* p, const SealParams& params);
    // Opens the envelope in [p, p + n) into pOut (which may be p + HeaderSize:
    // in place); the number of plain bytes.
    qsizetype OpenTo(const unsigned char* p, qsizetype n, unsigned char* pOut, const QString& sKey,
                     const QByteArray& context);
    // The key an envelope of this head is sealed with, in locked memory.
    void EnvelopeKey(const SecretBytes& pw, const unsigned char* tag, int lAlgorithm,
                     const unsigned char* salt, quint32 ops, quint32 memKiB, SecretBytes& key);
    static constexpr size_t MaxCachedKeys = 8;
    // Everything secret the transform keeps, in one locked buffer.
    struct KeyStore
    {
        unsigned char tagKey[32];
        size_t nKeys;
        CachedKey vKeys[MaxCachedKeys]; // newest last
    };

    void PasswordTag(const SecretBytes& pw, unsigned char* tag) const;
    const CachedKey* Find(unsigned char kind, const unsigned char* tag, const unsigned char* salt,
                          quint32 ops, quint32 memKiB) const;
    const CachedKey& Derive(unsigned char kind, const SecretBytes& pw, const unsigned char* tag,
                            const unsigned char* salt, quint32 ops, quint32 memKiB);
    const CachedKey& FindOrDerive(unsigned char kind, const SecretBytes& pw,
                                  const unsigned char* tag, const unsigned char* salt, quint32 ops,
                                  quint32 memKiB);
    KeyStore& Store() { return *reinterpret_cast<KeyStore*>(m_store.data()); }
    const KeyStore& Store() const
    {
        return *reinterpret_cast<const KeyStore*>(m_store.constData());
    }

    SecretBytes m_store;
};

} // namespace tmfw

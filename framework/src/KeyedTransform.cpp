#include "KeyedTransform.h"

#include "tmfw/FwError.h"

#include <sodium.h>

#include <atomic>
#include <cstring>

namespace tmfw {

namespace {

std::atomic<quint64> g_nDerivations{0};

// The subkeys of a master key (crypto_kdf: BLAKE2b keyed with the master key).
constexpr char KdfContext[crypto_kdf_CONTEXTBYTES + 1] = "Quillbox";
constexpr quint64 SubkeyVerifier = 1;
constexpr quint64 SubkeyBody = 2;

void PutU32(unsigned char* p, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

quint32 GetU32(const unsigned char* p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

// What the tag authenticates besides the ciphertext: the envelope's head
// (parameters, salt, nonce) and, for algorithm 2, the caller's context.
QByteArray AssociatedData(const unsigned char* pHead, const QByteArray& context)
{
    QByteArray ad(reinterpret_cast<const char*>(pHead), KeyedTransform::HeaderSize);
    ad += context;
    return ad;
}

FwError DamagedEnvelope()
{
    return FwError(
        ErrEnvelopeAuth,
        QStringLiteral("Die verschlüsselten Daten sind beschädigt oder der Schlüssel ist falsch."));
}

} // namespace

KeyedTransform::KeyedTransform()
{
    if (sodium_init() < 0)
        throw FwError(
            ErrInvalidCall,
            QStringLiteral("Die Verschlüsselungsbibliothek konnte nicht gestartet werden."));
    m_store = SecretBytes(sizeof(KeyStore));
    m_store.Clear();
    m_store.SetFull();
    randombytes_buf(Store().tagKey, sizeof Store().tagKey);
}

// The store's memory is wiped and freed with it.
KeyedTransform::~KeyedTransform() = default;

bool KeyedTransform::IsEnvelope(const QByteArray& data)
{
    return data.size() >= HeaderSize + TagSize && std::memcmp(data.constData(), Magic, 8) == 0;
}

KeyedEnvelopeInfo KeyedTransform::Describe(const QByteArray& data)
{
    KeyedEnvelopeInfo info;
    if (!IsEnvelope(data))
        return info;
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
    info.fEnvelope = true;
    info.lAlgorithm = p[8];
    info.lPasses = GetU32(p + 9);
    info.lMemKiB = GetU32(p + 13);
    info.fBound = info.lAlgorithm == AlgArgon2idXChaChaBound ||
                  info.lAlgorithm == AlgMasterKeyXChaCha;
    info.fMasterKey = info.lAlgorithm == AlgMasterKeyXChaCha;
    // Parameters come from a file: refuse what no writer of ours produces and
    // what would let a crafted file exhaust time or memory.
    info.fValid = (info.lAlgorithm == AlgArgon2idXChaCha || info.fBound) &&
                  info.lPasses >= crypto_pwhash_OPSLIMIT_MIN && info.lPasses <= 16 &&
                  info.lMemKiB >= 8 && info.lMemKiB <= 1024 * 1024;
    return info;
}

QByteArray KeyedTransform::Transform(const QByteArray& data, const QString& sKey,
                                     const QByteArray& context, const QByteArray& masterSalt)
{
    if (!IsEnvelope(data))
        return Seal(data, sKey, context, masterSalt);
    const qsizetype nMax = data.size() - HeaderSize - TagSize;
    QByteArray out(nMax, Qt::Uninitialized);
    const qsizetype n = OpenTo(reinterpret_cast<const unsigned char*>(data.constData()),
                               data.size(), reinterpret_cast<unsigned char*>(out.data()), sKey,
                               context);
    out.truncate(n);
    return out;
}

QByteArrayView KeyedTransform::OpenInPlace(QByteArray& data, qsizetype lOffset,
                                           const QString& sKey, const QByteArray& context)
{
    if (lOffset < 0 || lOffset > data.size() ||
        !IsEnvelope(QByteArray::fromRawData(data.constData() + lOffset, data.size() - lOffset)))
        throw DamagedEnvelope();
    auto* p = reinterpret_cast<unsigned char*>(data.data()) + lOffset;
    const qsizetype n = OpenTo(p, data.size() - lOffset, p + HeaderSize, sKey, context);
    return QByteArrayView(reinterpret_cast<const char*>(p + HeaderSize), n);
}

QByteArray KeyedTransform::Verifier(const QString& sKey, const QByteArray& masterSalt)
{
    if (masterSalt.size() != SaltSize)
        throw FwError(ErrInvalidCall, QStringLiteral("Ungültiges Salz für die Kennwortprüfung."));
    const SecretBytes pw = SecretBytes::FromText(sKey);
    unsigned char tag[32];
    PasswordTag(pw, tag);
    const CachedKey& master =
        FindOrDerive(MasterKey, pw, tag, reinterpret_cast<const unsigned char*>(masterSalt.constData()),
                     OpsLimit, MemLimitKiB);
    sodium_memzero(tag, sizeof tag);
    // Not secret once written: the verifier stands in the clear in the header.
    QByteArray out(VerifierSize, Qt::Uninitialized);
    crypto_kdf_derive_from_key(reinterpret_cast<unsigned char*>(out.data()), VerifierSize,
                               SubkeyVerifier, KdfContext, master.key);
    return out;
}

void KeyedTransform::ClearCache()
{
    KeyStore& ks = Store();
    sodium_memzero(ks.vKeys, sizeof ks.vKeys);
    ks.nKeys = 0;
}

quint64 KeyedTransform::DerivationCount()
{
    return g_nDerivations.load();
}

void KeyedTransform::PasswordTag(const SecretBytes& pw, unsigned char* tag) const
{
    crypto_generichash(tag, 32, pw.uData(), size_t(pw.size()), Store().tagKey,
                       sizeof Store().tagKey);
}

const KeyedTransform::CachedKey* KeyedTransform::Find(unsigned char kind, const unsigned char* tag,
                                                      const unsigned char* salt, quint32 ops,
                                                      quint32 memKiB) const
{
    const KeyStore& ks = Store();
    for (size_t i = ks.nKeys; i-- > 0;) {
        const CachedKey& k = ks.vKeys[i];
        if (k.kind == kind && sodium_memcmp(k.tag, tag, 32) == 0 &&
            (!salt || std::memcmp(k.salt, salt, 16) == 0) && k.ops == ops && k.memKiB == memKiB)
            return &k;
    }
    return nullptr;
}

const KeyedTransform::CachedKey& KeyedTransform::Derive(unsigned char kind, const SecretBytes& pw,
                                                        const unsigned char* tag,
                                                        const unsigned char* salt, quint32 ops,
                                                        quint32 memKiB)
{
    KeyStore& ks = Store();
    if (ks.nKeys >= MaxCachedKeys) {
        std::memmove(&ks.vKeys[0], &ks.vKeys[1], sizeof(CachedKey) * (MaxCachedKeys - 1));
        --ks.nKeys;
    }
    // The key is derived straight into its locked slot, never onto the stack.
    CachedKey& k = ks.vKeys[ks.nKeys];
    sodium_memzero(&k, sizeof k);
    std::memcpy(k.tag, tag, 32);
    k.kind = kind;
    std::memcpy(k.salt, salt, 16);
    k.ops = ops;
    k.memKiB = memKiB;
    ++g_nDerivations;
#ifdef QBX_FUZZ_CHEAP_KEYS
    // Fuzz builds only (QBX_FUZZ, never installed): every derivation runs at
    // the smallest cost whatever the envelope names, so that a fuzzer opens
    // thousands of envelopes a second. The checks of the named parameters
    // still run; only the work is clamped.
    const quint32 opsRun = crypto_pwhash_OPSLIMIT_MIN;
    const size_t memRun = crypto_pwhash_MEMLIMIT_MIN;
#else
    const quint32 opsRun = ops;
    const size_t memRun = size_t(memKiB) * 1024;
#endif
    if (crypto_pwhash(k.key, sizeof k.key, pw.constData(), size_t(pw.size()), k.salt, opsRun,
                      memRun, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        sodium_memzero(&k, sizeof k);
        throw FwError(ErrOutOfMemory,
                      QStringLiteral("Nicht genügend Speicher für die Schlüsselableitung."));
    }
    ++ks.nKeys;
    return k;
}

const KeyedTransform::CachedKey& KeyedTransform::FindOrDerive(unsigned char kind,
                                                              const SecretBytes& pw,
                                                              const unsigned char* tag,
                                                              const unsigned char* salt,
                                                              quint32 ops, quint32 memKiB)
{
    if (const CachedKey* pKey = Find(kind, tag, salt, ops, memKiB))
        return *pKey;
    return Derive(kind, pw, tag, salt, ops, memKiB);
}

void KeyedTransform::EnvelopeKey(const SecretBytes& pw, const unsigned char* tag, int lAlgorithm,
                                 const unsigned char* salt, quint32 ops, quint32 memKiB,
                                 SecretBytes& key)
{
    key = SecretBytes(crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
    key.SetFull();
    if (lAlgorithm == AlgMasterKeyXChaCha) {
        const CachedKey& master = FindOrDerive(MasterKey, pw, tag, salt, ops, memKiB);
        crypto_kdf_derive_from_key(key.uData(), size_t(key.size()), SubkeyBody, KdfContext,
                                   master.key);
    } else {
        const CachedKey& direct = FindOrDerive(BodyKey, pw, tag, salt, ops, memKiB);
        std::memcpy(key.uData(), direct.key, size_t(key.size()));
    }
}

void KeyedTransform::PrepareSeal(const QString& sKey, const QByteArray& context,
                                 const QByteArray& masterSalt, SealParams& params)
{
    if (!masterSalt.isEmpty() && (masterSalt.size() != SaltSize || context.isEmpty()))
        throw FwError(ErrInvalidCall, QStringLiteral("Ungültiges Salz für die Verschlüsselung."));
    const SecretBytes pw = SecretBytes::FromText(sKey);
    unsigned char tag[32];
    PasswordTag(pw, tag);
    params.lAlgorithm = AlgMasterKeyXChaCha;
    if (!masterSalt.isEmpty()) {
        std::memcpy(params.salt, masterSalt.constData(), sizeof params.salt);
    } else {
        params.lAlgorithm = context.isEmpty() ? AlgArgon2idXChaCha : AlgArgon2idXChaChaBound;
        // Reusing the salt of a key already derived for this password is safe:
        // every envelope gets a fresh random nonce, so no two share a keystream.
        if (const CachedKey* pKey = Find(BodyKey, tag, nullptr, OpsLimit, MemLimitKiB))
            std::memcpy(params.salt, pKey->salt, sizeof params.salt);
        else
            randombytes_buf(params.salt, sizeof params.salt);
    }
    try {
        EnvelopeKey(pw, tag, params.lAlgorithm, params.salt, OpsLimit, MemLimitKiB, params.key);
    } catch (...) {
        sodium_memzero(tag, sizeof tag);
        throw;
    }
    sodium_memzero(tag, sizeof tag);
}

void KeyedTransform::WriteHead(unsigned char* p, const SealParams& params)
{
    std::memcpy(p, Magic, 8);
    p[8] = static_cast<unsigned char>(params.lAlgorithm);
    PutU32(p + 9, OpsLimit);
    PutU32(p + 13, MemLimitKiB);
    std::memcpy(p + 17, params.salt, SaltSize);
    randombytes_buf(p + 33, 24);
}

QByteArray KeyedTransform::Seal(const QByteArray& plain, const QString& sKey,
                                const QByteArray& context, const QByteArray& masterSalt)
{
    SealParams params;
    PrepareSeal(sKey, context, masterSalt, params);
    QByteArray out(HeaderSize + plain.size() + TagSize, Qt::Uninitialized);
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    WriteHead(p, params);
    const QByteArray ad = AssociatedData(p, context);
    unsigned long long nCipher = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        p + HeaderSize, &nCipher, reinterpret_cast<const unsigned char*>(plain.constData()),
        size_t(plain.size()), reinterpret_cast<const unsigned char*>(ad.constData()),
        size_t(ad.size()), nullptr, p + 33, params.key.uData());
    out.truncate(qsizetype(HeaderSize + nCipher));
    return out;
}

bool KeyedTransform::SealInPlace(QByteArray& data, const QByteArray& prefix, const QString& sKey,
                                 const QByteArray& context, const QByteArray& masterSalt)
{
    SealParams params;
    PrepareSeal(sKey, context, masterSalt, params);

    // The text's fingerprint for the proof: Poly1305 under a key used once,
    // as fast as the cipher and as sure as a comparison byte by byte.
    unsigned char fpKey[crypto_onetimeauth_KEYBYTES];
    unsigned char fpBefore[crypto_onetimeauth_BYTES];
    unsigned char fpAfter[crypto_onetimeauth_BYTES];
    randombytes_buf(fpKey, sizeof fpKey);
    const qsizetype nPlain = data.size();
    crypto_onetimeauth(fpBefore, reinterpret_cast<const unsigned char*>(data.constData()),
                       size_t(nPlain), fpKey);

    // The text moves up behind the prefix and the head, inside its own
    // buffer where that has the room (the text builder leaves plenty for
    // any text of some size). Otherwise it moves into a new buffer and the
    // old one is wiped before it is let go: a reallocation would free it
    // with the text still in it.
    const qsizetype lHead = prefix.size();
    const qsizetype nAll = lHead + HeaderSize + nPlain + TagSize;
    try {
        if (data.isDetached() && data.capacity() - data.data_ptr().freeSpaceAtBegin() >= nAll) {
            data.resize(nAll);
            std::memmove(data.data() + lHead + HeaderSize, data.constData(), size_t(nPlain));
        } else {
            QByteArray out(nAll, Qt::Uninitialized);
            std::memcpy(out.data() + lHead + HeaderSize, data.constData(), size_t(nPlain));
            if (data.isDetached())
                sodium_memzero(data.data(), size_t(data.size()));
            data = std::move(out);
        }
    } catch (...) {
        sodium_memzero(fpKey, sizeof fpKey);
        throw;
    }
    auto* p = reinterpret_cast<unsigned char*>(data.data());
    unsigned char* pHead = p + lHead;
    unsigned char* pBody = pHead + HeaderSize;
    std::memcpy(p, prefix.constData(), size_t(lHead));
    // What the prefix and the head covered is now only in the text behind it.
    WriteHead(pHead, params);
    const QByteArray ad = AssociatedData(pHead, context);
    const auto* pAd = reinterpret_cast<const unsigned char*>(ad.constData());
    const unsigned char* pNonce = pHead + 33;
    auto seal = [&] {
        unsigned long long nCipher = 0;
        crypto_aead_xchacha20poly1305_ietf_encrypt(pBody, &nCipher, pBody, size_t(nPlain), pAd,
                                                   size_t(ad.size()), nullptr, pNonce,
                                                   params.key.uData());
    };
    seal();

    // The proof: the envelope opens, to the same text, and sealing that text
    // again gives the same tag, so the bytes that stay are the ones proved.
    unsigned char tagFirst[TagSize];
    std::memcpy(tagFirst, pBody + nPlain, TagSize);
    // Opened the way a reader opens it: from what the head says.
    bool fProved = false;
    try {
        fProved = OpenTo(pHead, HeaderSize + nPlain + TagSize, pBody, sKey, context) == nPlain;
    } catch (const FwError&) {
        fProved = false;
    } catch (...) {
        sodium_memzero(fpKey, sizeof fpKey);
        throw;
    }
    if (fProved) {
        crypto_onetimeauth(fpAfter, pBody, size_t(nPlain), fpKey);
        fProved = sodium_memcmp(fpBefore, fpAfter, sizeof fpBefore) == 0;
        seal();
        fProved = fProved && sodium_memcmp(tagFirst, pBody + nPlain, TagSize) == 0;
    }
    sodium_memzero(fpKey, sizeof fpKey);
    sodium_memzero(fpBefore, sizeof fpBefore);
    sodium_memzero(fpAfter, sizeof fpAfter);
    return fProved;
}

qsizetype KeyedTransform::OpenTo(const unsigned char* p, qsizetype n, unsigned char* pOut,
                                 const QString& sKey, const QByteArray& context)
{
    const KeyedEnvelopeInfo info =
        Describe(QByteArray::fromRawData(reinterpret_cast<const char*>(p), n));
    if (!info.fValid)
        throw DamagedEnvelope();

    const SecretBytes pw = SecretBytes::FromText(sKey);
    unsigned char tag[32];
    PasswordTag(pw, tag);
    SecretBytes key;
    try {
        EnvelopeKey(pw, tag, info.lAlgorithm, p + 17, info.lPasses, info.lMemKiB, key);
    } catch (...) {
        sodium_memzero(tag, sizeof tag);
        throw;
    }
    sodium_memzero(tag, sizeof tag);

    // An envelope of an earlier build authenticates itself alone; its
    // context is not looked at. The associated data are copied before the
    // plain text may overwrite the cipher text behind the head.
    const QByteArray ad = AssociatedData(p, info.fBound ? context : QByteArray());
    const qsizetype nCipher = n - HeaderSize;
    unsigned long long nPlain = 0;
    // The tag is checked before anything is written; in place (pOut at the
    // cipher text) the stream cipher then overwrites each byte with its plain text.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            pOut, &nPlain, nullptr, p + HeaderSize, size_t(nCipher),
            reinterpret_cast<const unsigned char*>(ad.constData()), size_t(ad.size()), p + 33,
            key.uData()) != 0)
        throw DamagedEnvelope();
    return qsizetype(nPlain);
}

} // namespace tmfw

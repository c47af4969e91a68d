/*
 * Keeps the entries of a data file in order and finds them by subject without regard to case. A
 * vector owns the nodes and gives the 1-based order, while a hash index maps each folded key to a
 * raw pointer into that vector, so adding and removing must change both together. Lookups by key
 * go through the index, lookups by number through the vector. Failures inside the throwing methods
 * are caught and raised again with the class and method name.
 */
#include "cuDataFileSections.h"

#include "mDataFileMsg.h"

#include "tmfw/SecretBytes.h"

#include <QHashSeed>
#include <QVarLengthArray>

#include <algorithm>
#include <stdexcept>

using namespace tmfw;

namespace {
const QString ClassName = QStringLiteral("cuDataFileSections");
}

// Folds into a stack buffer and hashes the result, so "Note" and "NOTE" both hash as "note". A
// hash that kept case would put equal keys in different buckets, and lookups would miss them.
size_t cuDataFileSections::FoldedKey::Hash(const QString& s, size_t seed) noexcept
{
    // The same simple case folding QString::compare uses for Qt::CaseInsensitive,
    // code point by code point, so keys equal without case hash alike.
    QVarLengthArray<char16_t, 128> folded(s.size());
    qsizetype n = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        char32_t c = s[i].unicode();
        if (c < 0x80) {
            folded[n++] = char16_t(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
            continue;
        }
        // A surrogate pair is joined and folded as one code point, and ++i steps over its low
        // half. An unpaired surrogate goes on alone as a single unit.
        if (QChar::isHighSurrogate(c) && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), s[++i].unicode());
        c = QChar::toCaseFolded(c);
        if (QChar::requiresSurrogates(c)) {
            folded[n++] = QChar::highSurrogate(c);
            folded[n++] = QChar::lowSurrogate(c);
        } else {
            folded[n++] = char16_t(c);
        }
    }
    return qHash(QStringView(folded.data(), n), seed);
}

// The hash is worked out once here, so the index need not fold the string again when it asks for
// it.
cuDataFileSections::FoldedKey::FoldedKey(const QString& sKey)
    : s(sKey), lHash(Hash(sKey, QHashSeed::globalSeed()))
{
}

size_t cuDataFileSections::FoldedKey::HashFor(size_t seed) const noexcept
{
    // Every QHash uses the global seed; another seed gets its own hash.
    return seed == QHashSeed::globalSeed() ? lHash : Hash(s, seed);
}

size_t cuDataFileSections::KeyHash(const QString& sKey)
{
    return FoldedKey::Hash(sKey, QHashSeed::globalSeed());
}

cuDataFileSections::cuDataFileSections(IErrorService* pErrors) : m_pErrors(pErrors) {}

cuDataFileSections::~cuDataFileSections() = default;

IErrorService& cuDataFileSections::Errors() const
{
    return m_pErrors ? *m_pErrors : qbx::PlainDataFileErrors();
}

cuDataFileSection& cuDataFileSections::Item(const QString& sKey)
{
    try {
        // value() leaves the index as it is when the key is absent, where operator[] would insert
        // an empty slot.
        Node* pNode = m_vIndex.value(FoldedKey{sKey}, nullptr);
        if (!pNode)
            qbx::DataFileRaise(Errors(), -1154, {}, {}, {sKey});
        return pNode->section;
    } catch (...) {
        qbx::DataFileRaise(Errors(), 0, ClassName, QStringLiteral("Item (Get)"));
    }
}

cuDataFileSection& cuDataFileSections::Item(int lIndex)
{
    try {
        if (lIndex < 1 || lIndex > Count())
            throw std::out_of_range("index");
        return m_vNodes[size_t(lIndex - 1)]->section;
    } catch (...) {
        qbx::DataFileRaise(Errors(), 0, ClassName, QStringLiteral("Item (Get)"));
    }
}

cuDataFileSection& cuDataFileSections::Add(const QString& sName)
{
    try {
        // One lookup for the check and the insert: a new key gets an empty slot.
        Node*& pSlot = m_vIndex[FoldedKey{sName}];
        if (pSlot)
            qbx::DataFileRaise(Errors(), -1166, {}, {}, {sName});
        Node* p = nullptr;
        // The slot is already in the index, still null. If building or storing the node fails, it
        // must go again, or Exists would report a name that has no node.
        try {
            auto pNode = std::make_unique<Node>();
            pNode->sKey = sName;
            pNode->section.SetName(sName);
            p = pNode.get();
            m_vNodes.push_back(std::move(pNode));
        } catch (...) {
            m_vIndex.remove(FoldedKey{sName});
            throw;
        }
        // The pointer outlives growth of the vector, which moves the owning pointers and not the
        // nodes.
        pSlot = p;
        return p->section;
    } catch (...) {
        qbx::DataFileRaise(Errors(), 0, ClassName, QStringLiteral("Add"));
    }
}

void cuDataFileSections::Clear()
{
    m_vIndex.clear();
    m_vNodes.clear();
}

void cuDataFileSections::Wipe()
{
    // The index goes first: its keys share their buffers with the nodes', and
    // a shared buffer is wiped only by its last owner.
    m_vIndex.clear();
    for (const std::unique_ptr<Node>& p : m_vNodes) {
        p->section.Wipe();
        // A name without brackets shares its buffer with the key, so the section's wipe merely
        // lets go of it and this call, as last owner, can overwrite it.
        tmfw::SecretBytes::WipeString(p->sKey);
    }
    m_vNodes.clear();
}

bool cuDataFileSections::Exists(const QString& sName) const
{
    try {
        return m_vIndex.contains(FoldedKey{sName});
    } catch (...) {
        // A lookup that fails for any reason means "not there"; callers use
        // Exists precisely to avoid an error.
        return false;
    }
}

void cuDataFileSections::Remove(const QString& sKey)
{
    try {
        Node* pNode = m_vIndex.value(FoldedKey{sKey}, nullptr);
        if (!pNode)
            qbx::DataFileRaise(Errors(), -1154, {}, {}, {sKey});
        const auto it = std::find_if(m_vNodes.begin(), m_vNodes.end(),
                                     [pNode](const auto& p) { return p.get() == pNode; });
        // sKey may refer to a string inside the node itself, so its last use comes before the
        // erase that destroys the node.
        m_vIndex.remove(FoldedKey{sKey});
        m_vNodes.erase(it);
    } catch (...) {
        qbx::DataFileRaise(Errors(), 0, ClassName, QStringLiteral("Remove"));
    }
}

void cuDataFileSections::Remove(int lIndex)
{
    try {
        if (lIndex < 1 || lIndex > Count())
            throw std::out_of_range("index");
        const auto it = m_vNodes.begin() + (lIndex - 1);
        // The stored key is used, not the section's name, which may have lost its brackets and
        // would then miss the index entry.
        m_vIndex.remove(FoldedKey{(*it)->sKey});
        m_vNodes.erase(it);
    } catch (...) {
        qbx::DataFileRaise(Errors(), 0, ClassName, QStringLiteral("Remove"));
    }
}

// The entries of one data file: an ordered list (the order of the file) with a
// lookup by key. Keys are the names passed to Add, unique without regard to
// letter case (compared case-folded, so "Ärger" and "ÄRGER" are one key), and
// fixed when the entry is added: renaming an entry keeps its key.
//
// Its keys are the one rule for "the same subject" wherever subjects are
// compared: SameSubject for two subjects, FoldedKey for an index of its own.
//
// The collection owns its entries; a reference to an entry is valid until the
// entry is removed or the collection cleared or released.
#pragma once

#include "cuDataFileSection.h"

#include "tmfw/Framework.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

class cuDataFileSections
{
    struct Node
    {
        QString sKey;
        cuDataFileSection section;
    };
    using NodeList = std::vector<std::unique_ptr<Node>>;

public:
    // Whether two subjects are one key: equal without regard to letter case,
    // each character compared by its simple case folding ("ß" and "ẞ" are
    // one, "ß" and "ss" are not).
    static bool SameSubject(QStringView s1, QStringView s2)
    {
        return s1.compare(s2, Qt::CaseInsensitive) == 0;
    }
    // A key compared and hashed case-folded without making a folded copy; the
    // collection's own, and the one for an index of subjects kept elsewhere
    // (a merge). The hash under the tables' seed is worked out once: the
    // table compares it before the costly case-insensitive comparison and
    // reuses it when it grows, which matters when the reader adds 100,000
    // keys.
    struct FoldedKey
    {
        explicit FoldedKey(const QString& sKey);
        QString s;
        size_t lHash;
        bool operator==(const FoldedKey& o) const
        {
            return lHash == o.lHash && SameSubject(s, o.s);
        }
        static size_t Hash(const QString& s, size_t seed) noexcept;
        size_t HashFor(size_t seed) const noexcept;
        friend size_t qHash(const FoldedKey& k, size_t seed) noexcept { return k.HashFor(seed); }
    };

    // Without a service (tests, tools) errors are raised by a plain one that
    // knows the data file messages.
    explicit cuDataFileSections(tmfw::IErrorService* pErrors = nullptr);
    cuDataFileSections(const cuDataFileSections&) = delete;
    cuDataFileSections& operator=(const cuDataFileSections&) = delete;
    ~cuDataFileSections();

    void SetErrorService(tmfw::IErrorService* p) { m_pErrors = p; }

    // The hash of a key under the tables' seed: the same for every two
    // subjects that SameSubject takes as one.
    static size_t KeyHash(const QString& sKey);

    // 1154 for a key that is not present.
    cuDataFileSection& Item(const QString& sKey);
    // 1-based; outside 1..Count: error 9, passed on with "Item (Get)".
    cuDataFileSection& Item(int lIndex);
    int Count() const { return int(m_vNodes.size()); }

    // 1166 when the key is taken (case ignored); nothing is added then.
    cuDataFileSection& Add(const QString& sName);
    void Clear();
    // Clear, overwriting every key, subject and text first. A text still
    // shared with a copy outside the collection is only let go: its other
    // owner holds it.
    void Wipe();
    // Never raises.
    bool Exists(const QString& sName) const;
    // 1154 for a key that is not present.
    void Remove(const QString& sKey);
    void Remove(int lIndex);

    // Walks the entries in collection order.
    class iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = cuDataFileSection;
        using difference_type = std::ptrdiff_t;
        using pointer = cuDataFileSection*;
        using reference = cuDataFileSection&;

        iterator() = default;
        explicit iterator(NodeList::const_iterator it) : m_it(it) {}
        reference operator*() const { return (*m_it)->section; }
        pointer operator->() const { return &(*m_it)->section; }
        iterator& operator++()
        {
            ++m_it;
            return *this;
        }
        iterator operator++(int)
        {
            iterator old = *this;
            ++m_it;
            return old;
        }
        bool operator==(const iterator& o) const { return m_it == o.m_it; }
        bool operator!=(const iterator& o) const { return m_it != o.m_it; }

    private:
        NodeList::const_iterator m_it;
    };
    iterator begin() const { return iterator(m_vNodes.cbegin()); }
    iterator end() const { return iterator(m_vNodes.cend()); }

private:
    tmfw::IErrorService& Errors() const;

    tmfw::IErrorService* m_pErrors = nullptr;
    NodeList m_vNodes;
    QHash<FoldedKey, Node*> m_vIndex;
};

#include "cuDataFileSections.h"

#include "mDataFileMsg.h"

#include <algorithm>
#include <stdexcept>

using namespace tmfw;

namespace {
const QString ClassName = QStringLiteral("cuDataFileSections");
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
        Node* pNode = m_vIndex.value(KeyOf(sKey), nullptr);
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
        QString sFolded = KeyOf(sName);
        if (m_vIndex.contains(sFolded))
            qbx::DataFileRaise(Errors(), -1166, {}, {}, {sName});
        auto pNode = std::make_unique<Node>();
        pNode->sKey = sName;
        pNode->section.SetName(sName);
        Node* p = pNode.get();
        m_vNodes.push_back(std::move(pNode));
        try {
            m_vIndex.insert(std::move(sFolded), p);
        } catch (...) {
            m_vNodes.pop_back();
            throw;
        }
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

bool cuDataFileSections::Exists(const QString& sName) const
{
    try {
        return m_vIndex.contains(KeyOf(sName));
    } catch (...) {
        // A lookup that fails for any reason means "not there"; callers use
        // Exists precisely to avoid an error.
        return false;
    }
}

void cuDataFileSections::Remove(const QString& sKey)
{
    try {
        const QString sFolded = KeyOf(sKey);
        Node* pNode = m_vIndex.value(sFolded, nullptr);
        if (!pNode)
            qbx::DataFileRaise(Errors(), -1154, {}, {}, {sKey});
        const auto it = std::find_if(m_vNodes.begin(), m_vNodes.end(),
                                     [pNode](const auto& p) { return p.get() == pNode; });
        m_vIndex.remove(sFolded);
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
        m_vIndex.remove(KeyOf((*it)->sKey));
        m_vNodes.erase(it);
    } catch (...) {
        qbx::DataFileRaise(Errors(), 0, ClassName, QStringLiteral("Remove"));
    }
}

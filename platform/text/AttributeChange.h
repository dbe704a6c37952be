#pragma once

#include "platform/text/TextAttributes.h"

#include <QHash>

#include <unordered_map>
#include <vector>

// One change of a run's attribute set, as the storage's calls make it. Two changes are equal
// when they turn every set into the same set, so a change's result for a set can be reused.
struct AttributeChange {
    enum class Kind { Add, AddAll, Remove, Set, FontTraits };

    Kind kind = Kind::Add;
    QString name;              // Add, Remove
    QVariant value;            // Add: the value; FontTraits: the font used where a set has none
    TextAttributes attributes; // AddAll, Set
    FontTraitMask traits = 0;  // FontTraits

    // The set `from` changed.
    TextAttributes applied(const TextAttributes &from) const;

    friend bool operator==(const AttributeChange &a, const AttributeChange &b);

    struct Hash {
        std::size_t operator()(const AttributeChange &change) const;
    };
};

// The results of the changes of one batch: (attribute-set id, change) -> new attribute-set id.
// Interned sets are never dropped, so a result stays right for as long as it is kept.
class AttributeChangeCache {
public:
    // A number for `change`, the same for equal changes until clear().
    int changeId(AttributeChange &&change);
    const AttributeChange &change(int changeId) const { return *m_byId[std::size_t(changeId)]; }
    // The result recorded for set `id` under `changeId`, or -1.
    int result(int changeId, int id) const
    {
        const auto it = m_results.find(key(changeId, id));
        return it == m_results.end() ? -1 : it->second;
    }
    void setResult(int changeId, int id, int newId) { m_results[key(changeId, id)] = newId; }
    bool isEmpty() const { return m_byId.empty(); }
    void clear();

private:
    static quint64 key(int changeId, int id)
    {
        return quint64(quint32(changeId)) << 32 | quint32(id);
    }

    std::unordered_map<AttributeChange, int, AttributeChange::Hash> m_ids;
    std::vector<const AttributeChange *> m_byId; // keys of m_ids, which do not move
    std::unordered_map<quint64, int> m_results;
};

/*
 * Keeps formatting as a list of runs in the order they were added, without merging or splitting
 * them, so lookups walk the whole list and let later runs override earlier ones.
 */
#include "platform/foundation/AttributedString.h"

#include <algorithm>

const QString AttributedString::FontAttributeName = QStringLiteral("NSFont");

AttributedString::AttributedString(const QString &string) : m_string(string)
{}

AttributedString::AttributedString(const QString &string, const QVariantMap &attributes)
    : m_string(string)
{
    if (!attributes.isEmpty())
        m_runs.append({0, string.size(), attributes});
}

void AttributedString::addAttribute(const QString &name, const QVariant &value, qsizetype location,
                                    qsizetype length)
{
    // For a string of 5, location 3 with length 10 becomes start 3 and end 5, a run of 2. A
    // negative length ends up with end equal to start and adds nothing.
    const qsizetype start = std::clamp<qsizetype>(location, 0, m_string.size());
    const qsizetype end = std::clamp<qsizetype>(location + length, start, m_string.size());
    if (end == start)
        return;
    m_runs.append({start, end - start, QVariantMap{{name, value}}});
}

QVariantMap AttributedString::attributesAtIndex(qsizetype index) const
{
    QVariantMap result;
    for (const Run &run : m_runs) {
        if (index >= run.location && index < run.location + run.length)
            result.insert(run.attributes);
    }
    return result;
}

QVariant AttributedString::attributeOverWholeString(const QString &name) const
{
    QVariant value;
    for (const Run &run : m_runs) {
        if (!run.attributes.contains(name))
            continue;
        // A partial run for the name settles the answer, even when another run covers the whole
        // string.
        if (run.location != 0 || run.length != m_string.size())
            return {};
        value = run.attributes.value(name);
    }
    return value;
}

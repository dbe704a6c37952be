#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// A text with attributes over ranges of it (UTF-16 positions), the value that bound text
// controls show. Runs may overlap; where they do, the run added last wins for its keys.
class AttributedString {
public:
    // The key of a QFont attribute.
    static const QString FontAttributeName;

    struct Run {
        qsizetype location = 0;
        qsizetype length = 0;
        QVariantMap attributes;

        friend bool operator==(const Run &, const Run &) = default;
    };

    AttributedString() = default;
    explicit AttributedString(const QString &string);
    // The string with `attributes` over its whole range (a run of length 0 for an empty one,
    // so that an empty text still carries them).
    AttributedString(const QString &string, const QVariantMap &attributes);

    const QString &string() const { return m_string; }
    qsizetype length() const { return m_string.size(); }
    const QList<Run> &runs() const { return m_runs; }

    // Sets `name` to `value` over the range, clipped to the string.
    void addAttribute(const QString &name, const QVariant &value, qsizetype location,
                      qsizetype length);
    // Every attribute in effect at `index`.
    QVariantMap attributesAtIndex(qsizetype index) const;
    // The value of `name` when one run sets it over the whole string, else an invalid QVariant.
    QVariant attributeOverWholeString(const QString &name) const;

    friend bool operator==(const AttributedString &, const AttributedString &) = default;

private:
    QString m_string;
    QList<Run> m_runs;
};

Q_DECLARE_METATYPE(AttributedString)

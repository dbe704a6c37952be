#pragma once

#include <QString>

#include <optional>
#include <utility>

// The outcome of one export step: a value, or the reason it failed, worded for the user.
template <typename T> class ExportResult {
public:
    ExportResult(T value) : m_value(std::move(value)) {}
    static ExportResult failure(QString reason)
    {
        ExportResult result;
        result.m_reason = std::move(reason);
        return result;
    }

    bool ok() const { return m_value.has_value(); }
    const T &value() const { return *m_value; }
    T &value() { return *m_value; }
    // Empty when the step succeeded.
    const QString &reason() const { return m_reason; }

private:
    ExportResult() = default;

    std::optional<T> m_value;
    QString m_reason;
};

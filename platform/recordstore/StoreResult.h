#pragma once

#include "platform/recordstore/StoreError.h"

#include <optional>
#include <utility>

// The outcome of a store operation that gives nothing back: success, or the error.
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(StoreError error) : m_error(std::move(error)) {} // NOLINT: implicit on purpose

    bool ok() const { return !m_error.isError(); }
    explicit operator bool() const { return ok(); }
    const StoreError &error() const { return m_error; }

private:
    StoreError m_error;
};

// A value read or made by the store, or the error that kept it from being read. A failed
// read never stands in for a value: callers must look before they use it.
template <typename T> class [[nodiscard]] Result {
public:
    Result(T value) : m_value(std::move(value)) {}          // NOLINT: implicit on purpose
    Result(StoreError error) : m_error(std::move(error)) {} // NOLINT: implicit on purpose

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    const T &value() const & { return *m_value; }
    T &&value() && { return std::move(*m_value); }
    const T &operator*() const & { return *m_value; }
    const T *operator->() const { return &*m_value; }
    const StoreError &error() const { return m_error; }
    Status status() const { return ok() ? Status() : Status(m_error); }

private:
    std::optional<T> m_value;
    StoreError m_error;
};

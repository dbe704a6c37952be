#pragma once

#include <QVariant>

#include <cstddef>

// Equal attribute values of the same type. QVariant alone calls some values of different types
// equal (1 and 1.0), which must not make one stand for the other.
bool sameAttributeValue(const QVariant &a, const QVariant &b);

// Hashes of attribute values for lookups that run per call: cheap values (strings, colours,
// numbers) are hashed in full, the rest by type only, and equality tells them apart.
std::size_t cheapAttributeHash(const QVariant &value);
// The same, with a font hashed by its size, weight and style.
std::size_t cheapFontHash(const QVariant &value);

#pragma once

#include <QString>

#include <string_view>

// A QString of every unit of a UTF-16 literal, embedded U+0000 included: write u"a\0b"sv.
inline QString utf16(std::u16string_view units)
{
    return QString(reinterpret_cast<const QChar *>(units.data()), qsizetype(units.size()));
}

using namespace std::string_view_literals;

#pragma once

#include "platform/text/TextAttributes.h"

#include <cstddef>

// What a set's drawn format is built from: its font, colours and underline, and whether it is
// a link (drawn with the view's link look).
struct DrawnLook {
    QVariant font;
    QVariant foreground;
    QVariant background;
    QVariant underline;
    bool link = false;

    explicit DrawnLook(const TextAttributes &attributes);

    friend bool operator==(const DrawnLook &a, const DrawnLook &b);

    struct Hash {
        std::size_t operator()(const DrawnLook &look) const;
    };
};

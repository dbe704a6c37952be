#pragma once

#include "store/AttributedTextTransformer.h"

#include <QFont>

// A note text as attributed text in the editor font ("editorFontName", "editorFontSize"),
// the font set over the whole text. Its reverse gives the plain text back.
class DLAttributedStringTransformer : public AttributedTextTransformer {
public:
    QVariant transformedValue(const QVariant &value) const override;

    // The editor font from the user defaults, read afresh on every call: the 12-point system
    // font when no installed family has that name.
    static QFont editorFont();
};

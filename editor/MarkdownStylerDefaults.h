#pragma once

#include "editor/ElementStyle.h"
#include "platform/text/TextAttributes.h"

#include <QList>

// What a styler uses when no style sheet says otherwise. The styler builds each once per
// process and shares it.
namespace MarkdownStylerDefaults {

// The 21 default element styles, in the order they are applied.
QList<ElementStyle> styles();
// The selected-text attributes of a newly made text view.
TextAttributes selectedTextAttributes();

} // namespace MarkdownStylerDefaults

#pragma once

// Puts the note store's value transformers in the registry under their class names
// ("TitleValueTransformer", "DetailValueTransformer", "NoteDateValueTransformer",
// "DLAttributedStringTransformer", "StringColourTransformer"), so that bindings declared in
// interface files find them. Call once at start-up, before any interface is loaded; calling
// again is harmless.
void registerValueTransformers();

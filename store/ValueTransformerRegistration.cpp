/*
 * Fills the transformer registry with one shared instance of each of the note store's
 * transformers.
 */
#include "store/ValueTransformerRegistration.h"

#include "store/DLAttributedStringTransformer.h"
#include "store/DetailValueTransformer.h"
#include "store/NoteDateValueTransformer.h"
#include "store/StringColourTransformer.h"
#include "store/TitleValueTransformer.h"

// Lookup goes by the string given here, not by the C++ type, so renaming a class leaves bindings
// working, while changing its string breaks the interface files that name it.
void registerValueTransformers()
{
    using ValueTransformerRegistry::setValueTransformer;
    setValueTransformer(std::make_shared<TitleValueTransformer>(),
                        QStringLiteral("TitleValueTransformer"));
    setValueTransformer(std::make_shared<DetailValueTransformer>(),
                        QStringLiteral("DetailValueTransformer"));
    setValueTransformer(std::make_shared<NoteDateValueTransformer>(),
                        QStringLiteral("NoteDateValueTransformer"));
    setValueTransformer(std::make_shared<DLAttributedStringTransformer>(),
                        QStringLiteral("DLAttributedStringTransformer"));
    setValueTransformer(std::make_shared<StringColourTransformer>(),
                        QStringLiteral("StringColourTransformer"));
}

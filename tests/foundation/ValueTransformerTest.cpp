/*
 * Checks the registry that maps names to shared transformers, and the base class rules for what
 * counts as no value and for transformers that work in one direction only.
 */
#include "platform/foundation/ValueTransformer.h"

#include <gtest/gtest.h>

namespace {

// Overrides just the forward direction, so the reverse checks below exercise the base class
// defaults.
class IdentityTransformer : public ValueTransformer {
public:
    QVariant transformedValue(const QVariant &value) const override { return value; }
};

} // namespace

TEST(ValueTransformerRegistry, FindsTransformersByNameUntilRemoved)
{
    auto first = std::make_shared<IdentityTransformer>();
    auto second = std::make_shared<IdentityTransformer>();
    EXPECT_EQ(ValueTransformerRegistry::valueTransformerForName("IdentityTransformer"), nullptr);
    ValueTransformerRegistry::setValueTransformer(first, "IdentityTransformer");
    EXPECT_EQ(ValueTransformerRegistry::valueTransformerForName("IdentityTransformer"), first);
    // Registering under a name already in use replaces the earlier transformer.
    ValueTransformerRegistry::setValueTransformer(second, "IdentityTransformer");
    EXPECT_EQ(ValueTransformerRegistry::valueTransformerForName("IdentityTransformer"), second);
    // Lookup is case-sensitive.
    EXPECT_EQ(ValueTransformerRegistry::valueTransformerForName("identitytransformer"), nullptr);
    // Setting null removes the entry, which also leaves the static registry without this name for
    // later tests.
    ValueTransformerRegistry::setValueTransformer(nullptr, "IdentityTransformer");
    EXPECT_EQ(ValueTransformerRegistry::valueTransformerForName("IdentityTransformer"), nullptr);
}

TEST(ValueTransformer, NoneIsAnInvalidOrNullVariant)
{
    EXPECT_TRUE(ValueTransformer::isNone(QVariant()));
    EXPECT_TRUE(ValueTransformer::isNone(QVariant::fromValue<QObject *>(nullptr)));
    // An empty string and the number 0 are still values; only an invalid variant or a null pointer
    // counts as none here.
    EXPECT_FALSE(ValueTransformer::isNone(QVariant(QString())));
    EXPECT_FALSE(ValueTransformer::isNone(QVariant(0)));
    // A transformer that does not reverse gives none backwards.
    EXPECT_FALSE(IdentityTransformer().allowsReverseTransformation());
    EXPECT_FALSE(IdentityTransformer().reverseTransformedValue(1).isValid());
}

/*
 * Checks a shortcut in its three forms: the archived bytes kept in the defaults, the record with
 * key code and modifier flags, and Qt's key combination. Reading bytes or a Qt key may fail and
 * then gives no record, while a record without a key is valid and has key code -1. The last test
 * covers the key code table that the Qt conversion depends on.
 */
#include "platform/shell/ShortcutRecord.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/shell/VirtualKeyCode.h"

#include <QVariantMap>
#include <gtest/gtest.h>

namespace {

TEST(ShortcutRecordTest, ArchivesTheTwoIntegerFieldsUnderTheirKeys)
{
    const ShortcutRecord record(0x26, ShortcutRecord::Control | ShortcutRecord::Option);
    const std::optional<QVariant> root = KeyedArchive::unarchive(record.archivedData());
    ASSERT_TRUE(root.has_value());
    const QVariantMap fields = root->toMap();
    // Key names and numbers are written out because they are the stored format: renaming a field
    // or renumbering a flag would make saved shortcuts unreadable. Control 0x40000 and Option
    // 0x80000 add up to 0xC0000.
    EXPECT_EQ(fields.value("KeyCode").toLongLong(), 0x26);
    EXPECT_EQ(fields.value("ModifierFlags").toLongLong(), 0xC0000);
    EXPECT_EQ(ShortcutRecord::fromArchive(record.archivedData()), record);
}

TEST(ShortcutRecordTest, MakingARecordKeepsOnlyTheFourModifierBits)
{
    // Of these four bits only 0x100000, Command, is inside the mask. The mask is 0x20000 + 0x40000
    // + 0x80000 + 0x100000 = 0x1E0000.
    const ShortcutRecord record(0x78, 0x100000 | 0x800000 | 0x1 | 0x10000);
    EXPECT_EQ(record.modifierFlags, ShortcutRecord::Command);
    EXPECT_EQ(ShortcutRecord::DeviceIndependentModifierFlagsMask,
              ShortcutRecord::Shift | ShortcutRecord::Control | ShortcutRecord::Option |
                  ShortcutRecord::Command);
}

struct StoredCase {
    const char *name;
    // Archived by the test itself, so a case can store shapes that ShortcutRecord would not write.
    QVariant root;
    std::optional<ShortcutRecord> expected;
};

class ShortcutRecordReadTest : public ::testing::TestWithParam<StoredCase> {};

TEST_P(ShortcutRecordReadTest, ReadsWhatIsStored)
{
    const std::optional<ShortcutRecord> read =
        ShortcutRecord::fromArchive(KeyedArchive::archivedData(GetParam().root));
    EXPECT_EQ(read, GetParam().expected);
    if (read) {
        EXPECT_EQ(read->hasKey(), read->keyCode >= 0);
    }
}

// Negative codes all become -1 while their flags are kept, so -57 reads as (-1, 0x40000). A
// missing key code gives no record instead of a record without a key. The text "38" is refused
// even though QVariant could convert it to 0x26.
const StoredCase kStored[] = {
    {"ctrl_shift_n", QVariantMap{{"KeyCode", 0x2D}, {"ModifierFlags", 0x60000}},
     ShortcutRecord(0x2D, 0x60000)},
    {"minus_one_is_no_key", QVariantMap{{"KeyCode", -1}, {"ModifierFlags", 0}},
     ShortcutRecord(-1, 0)},
    {"any_negative_is_no_key", QVariantMap{{"KeyCode", -57}, {"ModifierFlags", 0x40000}},
     ShortcutRecord(-1, 0x40000)},
    {"foreign_flag_bits_dropped",
     QVariantMap{{"KeyCode", 0x7A}, {"ModifierFlags", qint64(0x1E0000) | 0xFF}},
     ShortcutRecord(0x7A, 0x1E0000)},
    {"missing_key_code", QVariantMap{{"ModifierFlags", 0}}, std::nullopt},
    {"text_key_code", QVariantMap{{"KeyCode", "38"}, {"ModifierFlags", 0}}, std::nullopt},
    {"not_a_record", QVariantList{1, 2}, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Stored, ShortcutRecordReadTest, ::testing::ValuesIn(kStored),
                         [](const auto &param) { return std::string(param.param.name); });

TEST(ShortcutRecordTest, BytesThatAreNoArchiveAreNoRecord)
{
    EXPECT_FALSE(ShortcutRecord::fromArchive(QByteArray()).has_value());
    EXPECT_FALSE(ShortcutRecord::fromArchive("garbage").has_value());
    // Losing just the last byte must be enough to reject the archive.
    const QByteArray archive = ShortcutRecord(1, 0).archivedData();
    EXPECT_FALSE(ShortcutRecord::fromArchive(archive.left(archive.size() - 1)).has_value());
}

TEST(ShortcutRecordTest, ANoKeyRecordHasNoQtKeyAndNoText)
{
    const ShortcutRecord none;
    EXPECT_FALSE(none.hasKey());
    EXPECT_FALSE(none.toQt().has_value());
    EXPECT_TRUE(none.displayText().isEmpty());
}

struct QtCase {
    const char *name;
    QKeyCombination typed;
    qint64 keyCode;
    qint64 flags;
    // Kept apart from typed because the mapping is not one to one, and some combinations come back
    // in a plainer form.
    QKeyCombination readBack;
};

class ShortcutRecordQtTest : public ::testing::TestWithParam<QtCase> {};

TEST_P(ShortcutRecordQtTest, MapsQtKeysToVirtualKeyCodesAndBack)
{
    const std::optional<ShortcutRecord> record = ShortcutRecord::fromQt(GetParam().typed);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->keyCode, GetParam().keyCode);
    EXPECT_EQ(record->modifierFlags, GetParam().flags);
    EXPECT_EQ(record->toQt(), GetParam().readBack);
}

// The A key has code 0, so 0 is a real key and only negative codes mean none. Shift+"!" is stored
// as the 1 key with Shift and comes back as Key_1. Keypad 5 has its own code, 0x57, so the keypad
// modifier can be restored without a flag for it; a keypad arrow shares the plain arrow's code and
// loses it.
const QtCase kQtCases[] = {
    {"ctrl_alt_j", Qt::CTRL | Qt::ALT | Qt::Key_J, 0x26, 0xC0000, Qt::CTRL | Qt::ALT | Qt::Key_J},
    {"super_f2", Qt::META | Qt::Key_F2, 120, 0x100000, Qt::META | Qt::Key_F2},
    {"shift_ctrl_a", Qt::SHIFT | Qt::CTRL | Qt::Key_A, 0x00, 0x60000,
     Qt::SHIFT | Qt::CTRL | Qt::Key_A},
    {"shifted_one_is_the_one_key", Qt::SHIFT | Qt::CTRL | Qt::Key_Exclam, 0x12, 0x60000,
     Qt::SHIFT | Qt::CTRL | Qt::Key_1},
    {"keypad_five", QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_5), 0x57,
     0x40000, QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_5)},
    {"keypad_arrow_is_the_arrow",
     QKeyCombination(Qt::AltModifier | Qt::KeypadModifier, Qt::Key_Left), 0x7B, 0x80000,
     Qt::ALT | Qt::Key_Left},
    {"space", Qt::CTRL | Qt::Key_Space, 0x31, 0x40000, Qt::CTRL | Qt::Key_Space},
};

INSTANTIATE_TEST_SUITE_P(Keys, ShortcutRecordQtTest, ::testing::ValuesIn(kQtCases),
                         [](const auto &param) { return std::string(param.param.name); });

TEST(ShortcutRecordTest, LoneModifiersAndUnknownKeysMakeNoRecord)
{
    EXPECT_FALSE(ShortcutRecord::fromQt(Qt::CTRL | Qt::Key_Control).has_value());
    EXPECT_FALSE(ShortcutRecord::fromQt(Qt::Key_unknown).has_value());
    // A key Qt knows but the code table doesn't is refused like an unknown one.
    EXPECT_FALSE(ShortcutRecord::fromQt(Qt::CTRL | Qt::Key_VolumeUp).has_value());
}

// Two codes that gave the same Qt key would fail here, as only one of them could be found again.
// The keypad flag is part of the lookup because the keypad and the number row share keys such as
// Key_5. Codes without a Qt key are skipped.
TEST(VirtualKeyCodeTest, EveryCodeMapsBackToItself)
{
    for (std::int64_t code = 0; code < 0x80; ++code) {
        const std::optional<VirtualKeyCode::QtKey> key = VirtualKeyCode::toQtKey(code);
        if (!key)
            continue;
        EXPECT_EQ(VirtualKeyCode::fromQtKey(key->key, key->keypad), code) << code;
    }
}

} // namespace

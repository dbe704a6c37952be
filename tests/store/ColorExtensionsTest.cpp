/*
 * Checks that Extensions::colorWithR takes red, green and blue on a 0 to 255 scale but alpha from
 * 0 to 1.
 */
#include "store/ColorExtensions.h"

#include <gtest/gtest.h>

TEST(ColorWithR, DividesComponentsBy255AndKeepsAlpha)
{
    const QColor color = Extensions::colorWithR(255, 127.5, 0, 0.25);
    EXPECT_EQ(color.spec(), QColor::Rgb);
    EXPECT_FLOAT_EQ(color.redF(), 1.0f);
    // QColor keeps 16 bits per component, so 0.5 is not held exactly.
    EXPECT_NEAR(color.greenF(), 0.5, 1e-4);
    EXPECT_FLOAT_EQ(color.blueF(), 0.0f);
    EXPECT_NEAR(color.alphaF(), 0.25, 1e-4);
    EXPECT_EQ(Extensions::colorWithR(0xda, 0xda, 0xda, 1), QColor(0xda, 0xda, 0xda));
    // Beyond what a colour can hold.
    const QColor clamped = Extensions::colorWithR(300, -5, 10, 255);
    EXPECT_TRUE(clamped.isValid());
    // 300 / 255 is cut to 1 and -5 to 0. Alpha is not divided, so 255 is cut to 1 as well.
    EXPECT_EQ(clamped, QColor::fromRgbF(1, 0, 10 / 255.0f, 1));
}

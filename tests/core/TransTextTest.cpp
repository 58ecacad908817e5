/*
 * Pins TransText as a pass-through, for an empty text too.
 */
#include "core/TransText.h"

#include <gtest/gtest.h>

TEST(TransText, ReturnsItsArgument)
{
    EXPECT_EQ(core::TransText(QStringLiteral("提示")), QStringLiteral("提示"));
    EXPECT_EQ(core::TransText(QString()), QString());
}

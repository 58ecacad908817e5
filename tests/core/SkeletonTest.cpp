/*
 * Passes without using core, so only building and starting are tested.
 */
#include <gtest/gtest.h>
TEST(Skeleton, Runs) { SUCCEED(); }

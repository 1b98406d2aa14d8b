#include "core/ValueColour.h"

#include <gtest/gtest.h>

using namespace pellavo;

TEST(ValueHue, Placeholder) { EXPECT_EQ(ValueHue(8), 80); }

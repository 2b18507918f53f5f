// Numbers written for programs read back alike under every locale.
#include "platform/sys/machine_numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "tests/support/test_locale.h"

namespace {

TEST(MachineNumbers, WriteAndReadWithADotUnderCommaLocales) {
  for (const char* name : testlocale::kCommaLocales) {
    testlocale::NumericLocale locale(name);
    if (!locale.Available()) GTEST_SKIP() << locale.Why();
    SCOPED_TRACE(name);
    char own[32];
    // snprintf follows the locale, so a comma here proves that the locale is in force.
    std::snprintf(own, sizeof own, "%.2f", 7.07);
    ASSERT_STREQ(own, "7,07") << "the locale gives no comma: nothing is shown here";

    EXPECT_EQ(FixedNumber(7.07, 2), "7.07");
    EXPECT_EQ(FixedNumber(29.97, 6), "29.970000");
    // A negative value that rounds to zero keeps its sign.
    EXPECT_EQ(FixedNumber(-0.004, 2), "-0.00");
    EXPECT_EQ(FixedNumber(25, 0), "25");
    // Leading spaces count as used: "  -1.5e2ms" takes 2 + 6 = 8 characters. "3,5" stops at the
    // comma even where the locale uses one, and "0x" without digits is read as the single "0".
    const struct {
      const char* text;
      double value;
      size_t used;  // characters the number takes
    } cases[] = {{"7.07", 7.07, 4},   {"  -1.5e2ms", -150, 8}, {"+.5", 0.5, 3},   {"0x1p4", 16, 5},
                 {"3,5", 3, 1},       {"inf", INFINITY, 3},   {"abc", 0, 0},      {"", 0, 0},
                 {"0x", 0, 1},        {"-", 0, 0},            {"--5", 0, 0}};
    for (const auto& c : cases) {
      // Starts null, so the reader has to set it even when it finds no number.
      const char* end = nullptr;
      EXPECT_EQ(ReadNumber(c.text, &end), c.value) << c.text;
      EXPECT_EQ(static_cast<size_t>(end - c.text), c.used) << c.text;
    }
  }
}

}  // namespace

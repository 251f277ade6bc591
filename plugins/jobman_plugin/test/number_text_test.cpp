#include "plugins/jobman_plugin/frame/number_text.hpp"

#include <gmock/gmock.h>

namespace {

using edit::leadingDecimal;
using edit::leadingInteger;

TEST(NumberText, DecimalIsReadFromTheStartAndRefusedWhenNotFinite) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"2.0006", 2.0006},
        {"  +12.5mm", 12.5},
        {"-3", -3.0},
        {"abc", 0.0},
        {"", 0.0},
        {"1e3", 1000.0},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"-inf", std::nullopt},
        {"1e999", std::nullopt},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(leadingDecimal(text), value) << text;
}

TEST(NumberText, IntegerTakesTheBaseOfItsPrefix) {
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"16", 16},
        {"0x10", 16},
        {"010", 8},
        {"0", 0},
        {" -7 s", -7},
        {"x", 0},
        {"0x", 0},
        {"09", 0},
        {"99999999999999999999", std::nullopt},
        {"9223372036854775807", 9223372036854775807},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(leadingInteger(text), value) << text;
}

TEST(NumberText, RangeHoldsItsBoundsAndShowsThem) {
    const edit::Range range{0, 500};
    EXPECT_TRUE(range.holds(0));
    EXPECT_TRUE(range.holds(500));
    EXPECT_FALSE(range.holds(500.01));
    EXPECT_EQ(range.text(), "0:500");
}

} // namespace

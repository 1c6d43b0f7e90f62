#include <clocale>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "engine/text.h"

namespace lamivex {
namespace {

TEST(NumberText, ShortestFormWithPointAndWholeNumbersBare)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {3 * 0.2, "0.6"},
        {200, "200"},
        {1.2000000000000002, "1.2"},
        {0.1 + 0.2, "0.3"},
        {-12.5, "-12.5"},
        {-0.0, "0"},
        {1234567, "1234567"},
        {1.46, "1.46"},
        {1e-7, "1e-07"},
        {1e20, "1e+20"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},  // 15 digits would overflow on reading
    };
    for (const auto& c : cases) EXPECT_EQ(NumberText(c.value), c.text) << c.value;
}

TEST(NumberText, IgnoresTheLocaleDecimalComma)
{
    // The application runs with the user's locale; a German or French one must not leak in.
    const char* chosen = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    if (chosen == nullptr) chosen = std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    EXPECT_EQ(NumberText(0.5), "0.5");
    EXPECT_EQ(TextToNumber("0.5"), 0.5);
    std::setlocale(LC_NUMERIC, "C");
}

TEST(TextToNumber, ReadsTheLeadingNumberAndIgnoresTheRest)
{
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"", 0},
        {"abc", 0},
        {"  42", 42},
        {"\t-3.5", -3.5},
        {"+7", 7},
        {"12.7", 12.7},
        {".5", 0.5},
        {"5.", 5},
        {"1e3", 1000},
        {"1E-2", 0.01},
        {"2e", 2},
        {"2e+", 2},
        {"3.5nm", 3.5},
        {"100,200", 100},
        {"-", 0},
        {".", 0},
        {"-.", 0},
        {"inf", 0},
        {"nan", 0},
        {"0x10", 0},
        {"1e999", std::numeric_limits<double>::infinity()},
        {"-1e999", -std::numeric_limits<double>::infinity()},
        {"1e-999", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(TextToNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(TextToNumber, RoundTripsNumberText)
{
    for (double v : {0.6, 200.0, 1.4585, 550.25, 1e-9, 6.02e23, -0.001})
        EXPECT_DOUBLE_EQ(TextToNumber(NumberText(v)), v);
}

TEST(TextToInteger, DropsTheFractionTowardZeroAndStaysInRange)
{
    EXPECT_EQ(TextToInteger("12.7"), 12);
    EXPECT_EQ(TextToInteger("-12.7"), -12);
    EXPECT_EQ(TextToInteger("x"), 0);
    EXPECT_GT(TextToInteger("1e999"), 0);
    EXPECT_LT(TextToInteger("-1e999"), 0);
}

TEST(Field, EverySeparatorCountsAndMissingFieldsAreEmpty)
{
    EXPECT_EQ(Field("a,b,c", ',', 1), "a");
    EXPECT_EQ(Field("a,b,c", ',', 3), "c");
    EXPECT_EQ(Field("a,b,c", ',', 4), "");
    EXPECT_EQ(Field("a,,c", ',', 2), "");
    EXPECT_EQ(Field("a,,c", ',', 3), "c");
    EXPECT_EQ(Field("", ',', 1), "");
    EXPECT_EQ(Field("400\t1.46", '\t', 2), "1.46");
    EXPECT_EQ(Field("400,1.46,0", '\t', 1), "400,1.46,0");
    EXPECT_EQ(Field("400,1.46,0", '\t', 2), "");
}

}  // namespace
}  // namespace lamivex

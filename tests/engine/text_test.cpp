#include <clocale>
#include <cmath>
#include <limits>
#include <string>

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
        {-1.7976931348623157e308, "-1.7976931348623157e+308"},  // the longest text of all
        {-1.2345678901234567e-300, "-1.23456789012346e-300"},
        // No reader takes "inf" or "nan" back as what they were; such a value has no text.
        {std::numeric_limits<double>::infinity(), ""},
        {-std::numeric_limits<double>::infinity(), ""},
        {std::numeric_limits<double>::quiet_NaN(), ""},
        {-std::numeric_limits<double>::quiet_NaN(), ""},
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

TEST(TextToNumber, GivesTheCorrectlyRoundedValueOfTextOfAnyLength)
{
    const std::string zeros(400, '0');
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const struct {
        std::string text;
        double value;
    } cases[] = {
        {"0." + zeros + "1", 0},                 // 1e-401: too small, not too large
        {"1" + zeros + "e-10", kInf},            // 1e390: too large, whatever the exponent's sign
        {"-1" + zeros + "e-10", -kInf},
        {"0." + zeros + "1e401", 1},             // in range once the exponent is counted
        {"1" + zeros + "e-400", 1},
        {"0." + zeros + "1e+99999999999999999999", kInf},
        {"1" + zeros + "e-99999999999999999999", 0},
        {"0" + zeros + "0.5", 0.5},
        {"9007199254740993", 9007199254740992},  // halfway between two doubles: to the even one
        {"9007199254740993." + zeros + "1", 9007199254740994},  // just past halfway, 400 digits on
        {"2.4703282292062328e-324", 4.9406564584124654e-324},   // just above half the smallest
        {"1.7976931348623158e308", 1.7976931348623157e308},     // rounds down to the largest
        {"1.7976931348623159e308", kInf},
    };
    for (const auto& c : cases) EXPECT_EQ(TextToNumber(c.text), c.value) << c.text.substr(0, 60);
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

#include "engine/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace lamivex {

char* WriteNumberText(double value, char* out)
{
    if (!std::isfinite(value)) return out;  // no reader could take "inf" or "nan" back
    if (value == 0) {  // also folds -0
        *out = '0';
        return out + 1;
    }
    // Just below the largest double, 15 digits round up past it and would read back as infinity;
    // there the shortest text that reads back exactly is written instead.
    constexpr double largestFifteenDigits = 1.79769313486231e308;
    char* const last = out + kLongestNumberText;
    return (std::abs(value) > largestFifteenDigits
                ? std::to_chars(out, last, value)
                : std::to_chars(out, last, value, std::chars_format::general, 15))
        .ptr;
}

std::string NumberText(double value)
{
    char text[kLongestNumberText];
    return std::string(text, WriteNumberText(value, text));
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

size_t skipDigits(std::string_view s, size_t i)
{
    while (i < s.size() && isDigit(s[i])) ++i;
    return i;
}

// What a number from_chars cannot hold stands for: infinity when it is too large, 0 when too small.
// Only the order of magnitude matters, and it cannot be told from the exponent alone: "0.000…1"
// without an exponent is tiny, "1000…0e-10" is huge.
double beyondRange(std::string_view number)
{
    const size_t e = number.find_first_of("eE");
    const std::string_view mantissa = number.substr(0, e);
    const size_t point = std::min(mantissa.find('.'), mantissa.size());
    const size_t firstNonZero = mantissa.find_first_of("123456789");
    if (firstNonZero == std::string_view::npos) return 0;
    // The power of ten of the leading digit, from the mantissa, then the written exponent; both
    // stay far inside the range of long long, however many digits the text has.
    long long magnitude = firstNonZero < point ? static_cast<long long>(point - firstNonZero) - 1
                                               : -static_cast<long long>(firstNonZero - point);
    if (e != std::string_view::npos) {
        std::string_view exponent = number.substr(e + 1);
        const bool negativeExponent = exponent.starts_with('-');
        if (exponent.starts_with('-') || exponent.starts_with('+')) exponent.remove_prefix(1);
        long long written = 0;
        for (const char c : exponent) written = std::min(written * 10 + (c - '0'), 1'000'000'000'000LL);
        magnitude += negativeExponent ? -written : written;
    }
    return magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

}  // namespace

double TextToNumber(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const size_t start = i;
    size_t end = skipDigits(text, i);
    bool anyDigit = end > start;
    if (end < text.size() && text[end] == '.') {
        const size_t fractionEnd = skipDigits(text, end + 1);
        anyDigit = anyDigit || fractionEnd > end + 1;
        end = fractionEnd;
    }
    if (!anyDigit) return 0;
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        size_t e = end + 1;
        if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
        const size_t exponentEnd = skipDigits(text, e);
        if (exponentEnd > e) end = exponentEnd;
    }
    double value = 0;
    const auto [ptr, ec] = std::from_chars(text.data() + start, text.data() + end, value);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) value = beyondRange(text.substr(start, end - start));
    return negative ? -value : value;
}

Integer TextToInteger(std::string_view text)
{
    const double v = std::trunc(TextToNumber(text));
    constexpr double limit = 9.2e18;  // inside the 64-bit range, so the cast is defined
    if (std::isnan(v)) return 0;
    if (v >= limit) return static_cast<Integer>(limit);
    if (v <= -limit) return -static_cast<Integer>(limit);
    return static_cast<Integer>(v);
}

std::string_view Field(std::string_view text, char sep, int m)
{
    size_t begin = 0;
    for (int i = 1; i < m; ++i) {
        const size_t next = text.find(sep, begin);
        if (next == std::string_view::npos) return {};
        begin = next + 1;
    }
    const size_t end = text.find(sep, begin);
    return text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
}

bool SameText(std::string_view a, std::string_view b) { return a == b; }

}  // namespace lamivex

#pragma once
// The one conversion each way between numbers and text, field splitting and name comparison.
// Everything the program shows, writes or reads goes through these, whatever the locale.

#include <string>
#include <string_view>

#include "engine/workspace.h"

namespace lamivex {

// Up to 15 significant digits, shortest form, "." as decimal point, no grouping; whole numbers
// without a point ("200"), 3 × 0.2 as "0.6"; very small or large values in exponent form. A value
// that is not finite has no text: the result is empty, never "inf" or "nan".
std::string NumberText(double value);

// The longest text NumberText gives: "-1.7976931348623157e+308".
inline constexpr int kLongestNumberText = 24;

// NumberText written at out, which has room for kLongestNumberText characters; the end of the text.
// For long tables, whose numbers would otherwise each make a string of their own.
char* WriteNumberText(double value, char* out);

// Lenient reading that never fails: leading blanks, an optional sign, digits, an optional fraction
// and exponent; reading stops at the first character that does not belong to the number, and a
// text that does not start with a number gives 0. The value is the number the text stands for,
// correctly rounded, however many digits it has; one too large for a double gives ±infinity
// (callers refuse it), one too small gives 0.
double TextToNumber(std::string_view text);

// The same reading with the fraction dropped toward zero.
Integer TextToInteger(std::string_view text);

// Field m (from 1) of text split at sep: every separator counts, so two in a row give an empty
// field, and a field beyond the last is empty.
std::string_view Field(std::string_view text, char sep, int m);

// Equality of names and keywords. Names are file names here, so letter case matters.
bool SameText(std::string_view a, std::string_view b);

}  // namespace lamivex

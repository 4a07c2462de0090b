/*
 * Runs the typed-number parser and its slider rules through two tables of named cases. Each case
 * gives the input, whether it is accepted and the exact value left behind, and one test body per
 * table checks all three. The value is compared for refused cases as well, because callers are
 * promised 0 there. The sign of zero is checked separately, since a plain comparison cannot see
 * it.
 */
#include "engine/core/model/typed_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace lumora::core {
namespace {

// One row of the parser table. The name becomes part of the test's name, so it must be unique in
// its table and made of letters, digits or underscores.
struct ParseCase {
  const char* name;
  std::string text;
  std::string separator;
  bool ok;
  double value;
};

class TryParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(TryParseTest, ParsesOrRefuses) {
  const ParseCase& c = GetParam();
  // The output starts at a number that no case expects, so a refusal that forgot to write 0 would
  // show.
  double value = 99;
  EXPECT_EQ(TypedValue::TryParse(c.text, c.separator, value), c.ok);
  EXPECT_EQ(value, c.value);
  // 0.0 and -0.0 compare equal, so the line above would let a negative zero through; only the sign
  // bit tells them apart.
  EXPECT_EQ(std::signbit(value), std::signbit(c.value)) << "a zero result must not be -0";
}

// The rows move from plain numbers to digits of other scripts, white space, malformed shapes,
// separators and range limits. Digits may mix scripts: "1" followed by U+0662 reads as 12. U+1D7D7
// and U+1D7FF both stand for 9, although they lie 9 and 49 places after the first digit of their
// unbroken run, which exercises the modulo in the digit lookup. With the separator ".*" the text
// "1.*5" is 1.5, while "1.5" fails because the whole separator has to appear. The two rows of 400
// digits reach both ends of the range of a double.
INSTANTIATE_TEST_SUITE_P(
    Cases, TryParseTest,
    ::testing::Values(
        ParseCase{"Integer", "42", ",", true, 42},
        ParseCase{"FractionWithComma", "12,5", ",", true, 12.5},
        ParseCase{"DotWhenSeparatorIsComma", "12.5", ",", false, 0},
        ParseCase{"NoFractionWithoutSeparator", "12.5", "", false, 0},
        ParseCase{"IntegerWithoutSeparator", "12", "", true, 12},
        ParseCase{"ArabicIndicThree", "\u0663", ".", true, 3},
        ParseCase{"DevanagariDigitsAndFraction", "\u0967\u0968.\u096B", ".", true, 12.5},
        ParseCase{"FullwidthDigits", "\uFF17\uFF10", ".", true, 70},
        ParseCase{"MathematicalBoldDigit", "\U0001D7D7", ".", true, 9},
        ParseCase{"MathematicalMonospaceNine", "\U0001D7FF", ".", true, 9},
        ParseCase{"MixedScripts", "1\u0662", ".", true, 12},
        ParseCase{"UnicodeWhiteSpaceTrimmed", "\u00A0\u2003 7 \t\n", ".", true, 7},
        ParseCase{"InnerBlank", "1 2", ".", false, 0}, ParseCase{"Empty", "", ".", false, 0},
        ParseCase{"OnlyBlanks", "   ", ".", false, 0}, ParseCase{"SignAlone", "-", ".", false, 0},
        ParseCase{"PlusSignNotAllowed", "+5", ".", false, 0},
        ParseCase{"TwoSigns", "--5", ".", false, 0},
        ParseCase{"SeparatorWithoutFraction", "5,", ",", false, 0},
        ParseCase{"FractionWithoutInteger", ",5", ",", false, 0},
        ParseCase{"Exponent", "1e5", ".", false, 0},
        ParseCase{"NotANumberWord", "NaN", ".", false, 0},
        ParseCase{"SuperscriptTwoIsNoDecimalDigit", "\u00B2", ".", false, 0},
        ParseCase{"RomanNumeralIsNoDecimalDigit", "\u2166", ".", false, 0},
        // The separator is literal text, never pattern syntax.
        ParseCase{"SeparatorDotIsNotAnyCharacter", "1x5", ".", false, 0},
        ParseCase{"SeparatorMetacharacters", "1.*5", ".*", true, 1.5},
        ParseCase{"SeparatorBackslashE", "1\\E5", "\\E", true, 1.5},
        ParseCase{"MultiCharacterSeparatorNeedsAll", "1.5", ".*", false, 0},
        ParseCase{"NonAsciiSeparator", "3\u066B25", "\u066B", true, 3.25},
        ParseCase{"ZeroIsPositiveZero", "-0", ".", true, 0},
        ParseCase{"MinusSignZero", "\u22120,0", ",", true, 0},
        ParseCase{"TooLargeIsRefused", std::string(400, '9'), ".", false, 0},
        ParseCase{"TooSmallIsZero", "0." + std::string(400, '0') + "1", ".", true, 0},
        ParseCase{"InvalidUtf8", "1\xFF", ".", false, 0},
        ParseCase{"InvalidUtf8Separator",
                  "1\xFF"
                  "5",
                  "\xFF", false, 0},
        ParseCase{"MinusSignWithBlanksAndComma", "  \u221212,5  ", ",", true, -12.5},
        ParseCase{"HyphenMinus", "-3", ".", true, -3},
        ParseCase{"MinusSignWithEasternDigits", "\u2212\u0664", ".", true, -4}),
    [](const auto& test) { return test.param.name; });

// One row of the commit table. It has no separator because the test body passes a comma for every
// row, hence "2,5" for the fraction.
struct CommitCase {
  const char* name;
  std::string text;
  bool edited;
  TypedSide side;
  bool ok;
  double value;
};

class TryCommitTest : public ::testing::TestWithParam<CommitCase> {};

TEST_P(TryCommitTest, CommitsOrRefuses) {
  const CommitCase& c = GetParam();
  // As in the parser test, 99 proves that a refused commit resets the output.
  double value = 99;
  EXPECT_EQ(TypedValue::TryCommit(c.text, ",", c.edited, c.side, value), c.ok);
  EXPECT_EQ(value, c.value);
  // This matters for "0" on the Below side, where negating the magnitude would give -0.
  EXPECT_EQ(std::signbit(value), std::signbit(c.value));
}

// The same "5" commits as -5 below and 5 above, while "-5" is accepted only without a side,
// because a sided field takes a magnitude. "-0" is allowed above, since it counts as zero and not
// as a negative number. The unedited rows hold valid text, so only the edited flag can cause their
// refusal. The cast to 3 makes a side outside the named ones, which has to be refused and not
// treated as None.
INSTANTIATE_TEST_SUITE_P(
    Cases, TryCommitTest,
    ::testing::Values(CommitCase{"BelowNegates", "5", true, TypedSide::Below, true, -5},
                      CommitCase{"AboveKeeps", "5", true, TypedSide::Above, true, 5},
                      CommitCase{"NegativeOnAboveRefused", "-5", true, TypedSide::Above, false, 0},
                      CommitCase{"NegativeOnBelowRefused", "\u22125", true, TypedSide::Below, false,
                                 0},
                      CommitCase{"NegativeOnNoneKept", "-5", true, TypedSide::None, true, -5},
                      CommitCase{"ZeroOnBelowIsPositiveZero", "0", true, TypedSide::Below, true, 0},
                      CommitCase{"MinusZeroOnNone", "-0", true, TypedSide::None, true, 0},
                      CommitCase{"MinusZeroOnAbove", "-0", true, TypedSide::Above, true, 0},
                      CommitCase{"FractionBelow", "2,5", true, TypedSide::Below, true, -2.5},
                      CommitCase{"NotEdited", "5", false, TypedSide::None, false, 0},
                      CommitCase{"NotEditedSided", "5", false, TypedSide::Below, false, 0},
                      CommitCase{"SideOutOfRange", "5", true, static_cast<TypedSide>(3), false, 0},
                      CommitCase{"Garbage", "five", true, TypedSide::None, false, 0}),
    [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace lumora::core

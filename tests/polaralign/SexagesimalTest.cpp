// Sexagesimal text: formatting with chosen separators and the carry of rounded seconds, and
// reading degrees, minutes and seconds back from loosely written text.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/vb/core/VbFormat.h"
#include "polaralign/core/Sexagesimal.h"

using namespace brindlecourt;

namespace {

// The three separators follow degrees (or hours), minutes and seconds in that order; decimals is
// the number of decimal places shown on the seconds.
struct FormatCase {
    std::string name;
    double value;
    std::string sep1, sep2, sep3;
    int16_t decimals;
    std::string want;
};

TEST(Sexagesimal, FormatsWithSeparatorsDecimalsAndCarry) {
    const FormatCase cases[] = {
        {"hours", 12.5, "h ", "m ", "s", 3, "12h 30m 00.000s"},
        {"negative degrees", -0.5, "\xC2\xB0", "'", "\"", 2,
         "-00\xC2\xB0"
         "30'00.00\""},
        {"seconds round up into the hours", 1.9999999, ":", ":", "", 2, "02:00:00.00"},
        {"seconds round up into the minutes", 5.2499999999, " ", " ", "", 1, "05 15 00.0"},
        {"no decimals", 7.2575, ":", ":", "", 0, "07:15:27"},
        {"degrees past 99 keep all digits", 123.25, "d", "m", "s", 0, "123d15m00s"},
        {"the carry does not wrap 360", 359.9999999999, "d", "m", "s", 1, "360d00m00.0s"},
        {"zero", 0, ":", ":", "", 2, "00:00:00.00"},
        {"a value whose minutes come out a hair short", 1.7, ":", ":", "", 3, "01:42:00.000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatSexagesimal(c.value, c.sep1, c.sep2, c.sep3, c.decimals), c.want) << c.name;
    // FormatSexagesimalValue also writes a single leading minus for a negative value.
    EXPECT_EQ(FormatSexagesimalValue(-12.5, " ", " ", "", 0), "-12 30 00");
}

// The decimal separator is set back to '.' before the check, so a failing expectation cannot leave
// the comma in place for later tests.
TEST(Sexagesimal, SecondsUseTheLocaleDecimalSeparator) {
    vb::SetFormatDecimalSeparator(',');
    const std::string got = FormatSexagesimal(12.5, "h ", "m ", "s", 3);
    vb::SetFormatDecimalSeparator('.');
    EXPECT_EQ(got, "12h 30m 00,000s");
}

struct ParseCase {
    std::string name;
    std::string text;
    double want;
};

// Up to three runs of digits are read as degrees, minutes and seconds, and other characters only
// separate them. A sign counts only at the start, so "10 -30" gives 10.5. A text with no digits
// reads as 0 rather than being refused.
TEST(Sexagesimal, ParsesRunsOfDigitsAsDegreesMinutesSeconds) {
    const ParseCase cases[] = {
        {"blanks", "-12 30 00", -12.5},
        {"colons", "-12:30:00", -12.5},
        {"a plus sign is skipped", "+12 30", 12.5},
        {"decimal minutes with marks", "12d 45.5m", 12.7583333333},
        {"leading blanks before the sign", "   -5", -5},
        {"runs after the third are ignored", "1 2 3 4", 1 + 2 / 60.0 + 3 / 3600.0},
        {"no digits", "abc", 0},
        {"empty", "", 0},
        {"a minus inside is not a sign", "10 -30", 10.5},
        {"hours and seconds", "05h 07m 30.5s", 5 + 7 / 60.0 + 30.5 / 3600.0},
    };
    // Every text here must give a value, since the result is dereferenced.
    for (const auto& c : cases) EXPECT_NEAR(*ParseSexagesimal(c.text), c.want, 1e-9) << c.name;
    EXPECT_NEAR(*ParseNumbers("-12:30:00"), -12.5, 1e-12);
}

TEST(Sexagesimal, WhatIsFormattedReadsBack) {
    for (double v : {0.0, 0.0001, 5.123456, -33.8675, 23.99999, 89.5, -0.25}) {
        const std::string text = FormatSexagesimal(v, " ", " ", "", 3);
        // The tolerance of 0.0005/3600 degrees is half the last of the three printed decimals of a
        // second.
        EXPECT_NEAR(*ParseSexagesimal(text), v, 0.0005 / 3600) << text;
    }
}

TEST(Sexagesimal, TextsThatAreNoPositionAreRefusedWithoutThrowing) {
    // These cases are minutes or seconds of 60, runs too long to be a number, and a text one
    // character longer than kMaxSexagesimalLength: kMax−4 blanks plus five characters. A text of
    // exactly that length, kMax−5 blanks plus five characters, is still read.
    const std::pair<std::string, std::string> refused[] = {
        {"minutes of 60", "12 60 00"},
        {"seconds of 60", "12 30 60"},
        {"309 digits", std::string(309, '9')},
        {"400 digits of seconds", "1 2 " + std::string(400, '9')},
        {"50,000 digits", std::string(50000, '1')},
        {"50,000 characters of marks", "12 30 00" + std::string(50000, ' ')},
        {"one past the length", std::string(kMaxSexagesimalLength - 4, ' ') + "12 30"},
    };
    for (const auto& [name, text] : refused) EXPECT_FALSE(ParseSexagesimal(text)) << name;
    // Degrees have no bound of 60, and a text at the length is read.
    EXPECT_NEAR(*ParseSexagesimal("359 59 59.9"), 359 + 59 / 60.0 + 59.9 / 3600, 1e-9);
    EXPECT_NEAR(*ParseSexagesimal(std::string(kMaxSexagesimalLength - 5, ' ') + "12 30"), 12.5,
                1e-12);
}

}  // namespace

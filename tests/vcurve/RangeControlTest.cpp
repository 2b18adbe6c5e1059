// The V-curve range rules over the window's six texts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vcurve/core/RangeControl.h"

using namespace vcurve;

namespace {

// The six range texts in the order RangeTexts takes them.
struct Texts {
    std::string center, half, initial, final, increment, steps;
};

// max is the focuser travel, in the direction flag and messages the expected number of messages.
struct Case {
    std::string name;
    int32_t max;
    bool in;
    RangeForm form;
    Texts given, want;
    int messages;
};

// Short names for the two forms a case can name; RangeForm::None is written out in full.
constexpr RangeForm kCentre = RangeForm::CenterHalfWidth;
constexpr RangeForm kEnds = RangeForm::EndPoints;

}  // namespace

TEST(RangeRules, TheSixTextsAndTheMessages) {
    // In the first case the centre 5000 and half width 1000 give ends 6000 and 4000. Moving in
    // runs downwards, so the increment is negated to -50. The count is 2000 / 50 = 40.
    const std::vector<Case> cases = {
        {"centre, In",
         10000,
         true,
         kCentre,
         {"5000", "1000", "", "", "50", ""},
         {"5000", "1000", "6000", "4000", "-50", "40"},
         0},
        {"centre, Out",
         10000,
         false,
         kCentre,
         {"5000", "1000", "", "", "50", ""},
         {"5000", "1000", "4000", "6000", "50", "40"},
         0},
        {"centre, In, start beyond a 7000 travel",
         7000,
         true,
         kCentre,
         {"6500", "1000", "", "", "50", ""},
         {"6250", "750", "7000", "5500", "-50", "30"},
         1},
        {"an odd sum leaves a half centre",
         7000,
         true,
         kCentre,
         {"6501", "1000", "", "", "50", ""},
         {"6250.5", "750", "7000", "5500", "-50", "30"},
         1},
        {"a centre beyond the travel is clamped quietly first",
         10000,
         true,
         kCentre,
         {"12000", "500", "", "", "50", ""},
         {"9750", "250", "10000", "9500", "-50", "10"},
         1},
        {"centre, Out, end beyond the travel",
         10000,
         false,
         kCentre,
         {"9500", "1000", "", "", "50", ""},
         {"9250", "750", "8500", "10000", "50", "30"},
         1},
        {"an empty half width empties what it derives",
         10000,
         true,
         kCentre,
         {"5000", "", "6000", "4000", "50", "40"},
         {"5000", "", "", "", "50", ""},
         0},
        {"end points, In: exchanged to run downwards",
         10000,
         true,
         kEnds,
         {"", "", "4000", "6000", "50", ""},
         {"5000", "1000", "6000", "4000", "-50", "40"},
         0},
        {"end points, Out, a half centre",
         10000,
         false,
         kEnds,
         {"", "", "4001", "6000", "50", ""},
         {"5000.5", "999.5", "4001", "6000", "50", "39"},
         0},
        {"end points: an initial beyond the travel",
         10000,
         false,
         kEnds,
         {"", "", "12000", "6000", "50", ""},
         {"8000", "2000", "6000", "10000", "50", "80"},
         1},
        {"an empty end point empties what it derives",
         10000,
         false,
         kEnds,
         {"5000", "1000", "", "6000", "50", "40"},
         {"", "", "", "6000", "50", ""},
         0},
        {"increment 0 counts no steps",
         10000,
         true,
         kCentre,
         {"5000", "1000", "", "", "0", "40"},
         {"5000", "1000", "6000", "4000", "0", "0"},
         0},
        {"an empty increment leaves increment and count",
         10000,
         true,
         kCentre,
         {"5000", "1000", "", "", "", "7"},
         {"5000", "1000", "6000", "4000", "", "7"},
         0},
        {"a fraction of an increment stays",
         10000,
         false,
         kCentre,
         {"5000", "100", "", "", "-12.5", ""},
         {"5000", "100", "4900", "5100", "12.5", "16"},
         0},
        {"a whole value beyond 32 bits skips its steps",
         10000,
         true,
         kCentre,
         {"5000", "99999999999", "1", "2", "50", "3"},
         {"5000", "99999999999", "0", "0", "-50", "0"},
         0},
        {"neither form: only the count",
         10000,
         true,
         RangeForm::None,
         {"5000", "1000", "6000", "4000", "-50", ""},
         {"5000", "1000", "6000", "4000", "-50", "40"},
         0},
    };
    for (const Case& c : cases) {
        RangeTexts t{c.given.center, c.given.half,      c.given.initial,
                     c.given.final,  c.given.increment, c.given.steps};
        std::vector<std::string> messages;
        int writes = 0;
        RangeSink sink;
        // Each write is checked against t at the moment it happens, so the texts must already hold
        // the written value.
        sink.write = [&](RangeField f, const std::string& text) {
            ++writes;
            EXPECT_EQ(t.Of(f), text) << c.name;  // the texts follow each write at once
        };
        sink.message = [&](const std::string& m) { messages.push_back(m); };
        const TravelSource travel{[&] { return c.max; }, [] { return 0; }};
        const RangeOutcome out = ApplyRangeRules(t, c.form, c.in, travel, sink);
        EXPECT_EQ(t.center, c.want.center) << c.name;
        EXPECT_EQ(t.halfWidth, c.want.half) << c.name;
        EXPECT_EQ(t.initial, c.want.initial) << c.name;
        EXPECT_EQ(t.final, c.want.final) << c.name;
        EXPECT_EQ(t.increment, c.want.increment) << c.name;
        EXPECT_EQ(t.numSteps, c.want.steps) << c.name;
        EXPECT_EQ(static_cast<int>(messages.size()), c.messages) << c.name;
        // Incomplete exactly when a form's derived ends or centre are left empty.
        EXPECT_EQ(out.incomplete, (c.want.initial.empty() && c.form == kCentre) ||
                                      (c.want.center.empty() && c.form == kEnds))
            << c.name;
    }
}

TEST(RangeRules, MessageTextsAndTravelAskedAtEachUse) {
    // Moving out, the initial 12000 is above 10000 and the final -5 is below 0, so two messages
    // are expected.
    RangeTexts t{"", "", "12000", "-5", "50", ""};
    std::vector<std::string> messages;
    int asked = 0;
    const TravelSource travel{[&] {
                                  ++asked;
                                  return 10000;
                              },
                              [] { return 0; }};
    // The sink has no write function here; only the messages are collected.
    ApplyRangeRules(t, RangeForm::EndPoints, false, travel,
                    {{}, [&](const std::string& m) { messages.push_back(m); }});
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], " Initial VCurve Position \r\n can not be greater than \r\n10000");
    EXPECT_EQ(messages[1], " Final VCurve Position \r\n can not be less than \r\n0");
    // The travel is not cached: the limit function is called again at each check, write and
    // message.
    EXPECT_GE(asked, 4);  // each test, write and message asks again

    // A centre and half width past a 7000 travel give the single adjustment message instead.
    RangeTexts c{"6500", "1000", "", "", "50", ""};
    messages.clear();
    ApplyRangeRules(c, RangeForm::CenterHalfWidth, true, {[] { return 7000; }, [] { return 0; }},
                    {{}, [&](const std::string& m) { messages.push_back(m); }});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              " Exceeded Focuser Limits !! \r\n\r\n Kestrava Adjused \r\n Center and Half Width ");
}

TEST(RangeRules, TextRules) {
    // NumberOfText reads a leading number and ignores the rest; with no leading number it gives 0.
    EXPECT_EQ(NumberOfText("6250.5abc"), 6250.5);
    EXPECT_EQ(NumberOfText("x1"), 0);
    // Halves round to even: 6250.5 becomes 6250 and 6251.5 becomes 6252.
    EXPECT_EQ(WholeValueOfText("6250.5"), 6250);
    EXPECT_EQ(WholeValueOfText("6251.5"), 6252);
    // HalfText writes ".5" only for an odd value and keeps the sign even when the whole part is 0,
    // as in "-0.5".
    EXPECT_EQ(HalfText(12501), "6250.5");
    EXPECT_EQ(HalfText(-3), "-1.5");
    EXPECT_EQ(HalfText(-1), "-0.5");
    EXPECT_EQ(HalfText(10000), "5000");
}

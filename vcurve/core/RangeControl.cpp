/*
 * Applies the range rules to the six range texts. The chosen form (centre and half width, or end
 * points) is clamped to the focuser's travel, and the other form is derived from it. The ends are
 * then ordered for the move direction, and the increment is signed and turned into a step count.
 * ApplyRangeRules builds one Rules object over the caller's texts for a single call. Every change
 * goes through Write, which updates the texts before telling the sink, so each later step reads
 * the value just written. Step and Test catch runtime errors, so a failure skips a step or counts
 * a test as met, and the rules carry on.
 */
#include "vcurve/core/RangeControl.h"

#include <cmath>
#include <cstdlib>

#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"

namespace vcurve {

namespace {

constexpr const char* kCrLf = "\r\n";

// A step of the rules: a failure skips it.
template <typename F>
void Step(F&& f) {
    try {
        f();
    } catch (const vb::VbError&) {
    }
}
// A test of the rules: a failure counts as met.
template <typename F>
bool Test(F&& f) {
    try {
        return f();
    } catch (const vb::VbError&) {
        return true;
    }
}

// A value that CheckedInt32 rejects raises here, so the enclosing Step skips the write instead of
// writing a wrapped number.
std::string WholeText(int64_t v) {
    return std::to_string(vb::CheckedInt32(v));
}

// Plain text of a number with "." as its decimal point (the number of a text reads only ".").
std::string DotText(double v) {
    // With ',' as the format separator, -12,5 becomes "-12.5", which NumberOfText then reads in
    // full.
    std::string s = vb::NumberText(v);
    for (char& c : s)
        if (c == vb::FormatDecimalSeparator()) c = '.';
    return s;
}

double StrictValue(const std::string& text) {
    return vb::CDblText(text, vb::FormatDecimalSeparator());
}

double FloorOf(const std::string& text) {
    return vb::Int(NumberOfText(text));
}

// One application of the rules over the caller's texts and sink. Max and Min ask the travel
// functions anew on every call, and an unset function gives 0.
class Rules {
  public:
    Rules(RangeTexts& t, bool in, const TravelSource& travel, const RangeSink& sink)
        : t_(t), in_(in), travel_(travel), sink_(sink) {}

    // Texts first, sink second: the rules read t_ straight after each write, and the sink receives
    // the writes in the order the rules make them.
    void Write(RangeField f, const std::string& text) {
        t_.Of(f) = text;
        if (sink_.write) sink_.write(f, text);
    }
    void Message(const std::string& text) {
        if (sink_.message) sink_.message(text);
    }
    int32_t Max() const { return travel_.max ? travel_.max() : 0; }
    int32_t Min() const { return travel_.min ? travel_.min() : 0; }

    RangeOutcome CentreMode();
    RangeOutcome EndPointsMode();
    void SignIncrement();
    void StepCount();

  private:
    // A clamped end: the centre moves so the other end stays, the half width follows.
    void Recentre(int64_t twiceCentre, int32_t clampedEnd) {
        // twiceCentre is the unmoved end plus the clamped end. In, centre 1000, half width 300,
        // Max 1200: the start 1300 clamps to 1200, twice = 700 + 1200 = 1900, the centre becomes
        // "950" and the half width |950 - 1200| = 250.
        Step([&] { Write(RangeField::Center, HalfText(twiceCentre)); });
        Step([&] {
            // C reads the centre just written, rounded to a whole, so a .5 centre still gives a
            // whole half width.
            const int64_t c = WholeValueOfText(t_.center);
            Write(RangeField::HalfWidth, WholeText(std::llabs(c - clampedEnd)));
        });
        Message(std::string(" Exceeded Focuser Limits !! ") + kCrLf + kCrLf + " Kestrava Adjused " +
                kCrLf + " Center and Half Width ");
    }
    int64_t C() const { return WholeValueOfText(t_.center); }
    int64_t H() const { return WholeValueOfText(t_.halfWidth); }

    RangeTexts& t_;
    bool in_;
    const TravelSource& travel_;
    const RangeSink& sink_;
};

RangeOutcome Rules::CentreMode() {
    // An unset centre or half width leaves nothing to derive, so the end points and step count are
    // cleared and the outcome is marked incomplete.
    if (t_.center.empty() || t_.halfWidth.empty()) {
        Write(RangeField::Initial, "");
        Write(RangeField::Final, "");
        Write(RangeField::NumSteps, "");
        return {true};
    }
    // The centre itself is pulled inside the travel first, so both ends below are computed from
    // the clamped centre.
    if (Test([&] { return FloorOf(t_.center) > Max(); }))
        Step([&] { Write(RangeField::Center, WholeText(Max())); });
    if (Test([&] { return FloorOf(t_.center) < Min(); }))
        Step([&] { Write(RangeField::Center, WholeText(Min())); });

    int32_t s = 0, e = 0;
    // A run In starts at the higher end (C + H) and finishes at the lower (C - H); a run Out does
    // the reverse.
    Step([&] { s = vb::CheckedInt32(in_ ? C() + H() : C() - H()); });
    if (Test([&] { return in_ ? s > Max() : s < Min(); })) {
        Step([&] { s = in_ ? Max() : Min(); });
        int64_t twice = 0;
        Step([&] { twice = in_ ? C() - H() + s : C() + H() + s; });
        Recentre(twice, s);
    }
    Step([&] { Write(RangeField::Initial, WholeText(s)); });
    // This is read after any recentring, so the far end uses the adjusted centre and half width.
    Step([&] { e = vb::CheckedInt32(in_ ? C() - H() : C() + H()); });
    if (Test([&] { return in_ ? e < Min() : e > Max(); })) {
        Step([&] { e = in_ ? Min() : Max(); });
        int64_t twice = 0;
        Step([&] { twice = in_ ? e + C() + H() : e + C() - H(); });
        Recentre(twice, e);
    }
    Step([&] { Write(RangeField::Final, WholeText(e)); });
    // Without an increment, the increment's sign and the step count are left as they are.
    if (t_.increment.empty()) return {};
    SignIncrement();
    StepCount();
    return {};
}

RangeOutcome Rules::EndPointsMode() {
    if (t_.final.empty() || t_.initial.empty()) {
        Write(RangeField::Center, "");
        Write(RangeField::HalfWidth, "");
        Write(RangeField::NumSteps, "");
        return {true};
    }
    // text refers to the field itself, so after the first test writes Max, the second test reads
    // Max. If StrictValue raises on the text, the first test counts as met, so the end becomes Max
    // with a single message.
    auto limit = [&](RangeField field, const char* name) {
        std::string& text = t_.Of(field);
        const std::string head = std::string(" ") + name + " VCurve Position " + kCrLf;
        if (Test([&] { return StrictValue(text) > Max(); })) {
            Step([&] { Write(field, WholeText(Max())); });
            Message(head + " can not be greater than " + kCrLf + vb::Format(Max(), "0"));
        }
        if (Test([&] { return StrictValue(text) < Min(); })) {
            Step([&] { Write(field, WholeText(Min())); });
            Message(head + " can not be less than " + kCrLf + vb::Format(Min(), "0"));
        }
    };
    limit(RangeField::Initial, "Initial");
    limit(RangeField::Final, "Final");

    int64_t i = 0, f = 0;
    bool ends = false;
    // ends stays false unless both ends read as whole values, so the centre and half width are
    // written only from two readable ends.
    Step([&] {
        i = WholeValueOfText(t_.initial);
        f = WholeValueOfText(t_.final);
        ends = true;
    });
    if (ends) {
        // Initial 700 and final 1200 give centre "950" and half width "250"; initial 700 and final
        // 1201 give "950.5" and "250.5".
        Step([&] { Write(RangeField::Center, HalfText(f + i)); });
        Step([&] { Write(RangeField::HalfWidth, HalfText(std::llabs(f - i))); });
    }
    // In wants initial at or above final, and Out wants it at or below. In compares the floored
    // texts, while Out compares the whole values read above. Both texts are copied first because
    // each Write changes t_.
    if (Test([&] { return in_ ? FloorOf(t_.initial) < FloorOf(t_.final) : f < i; })) {
        const std::string initial = t_.initial, final = t_.final;
        Write(RangeField::Initial, final);
        Write(RangeField::Final, initial);
    }
    if (t_.increment.empty()) return {};
    SignIncrement();
    StepCount();
    return {};
}

void Rules::SignIncrement() {
    Step([&] {
        // Magnitude first, then the sign. In moves to lower positions, so its increment becomes
        // negative: "25" turns into "-25". A zero stays "0" rather than "-0".
        const double size = std::fabs(NumberOfText(t_.increment));
        Write(RangeField::Increment, DotText(in_ && size != 0 ? -size : size));
    });
}

void Rules::StepCount() {
    // A zero increment, or one the test cannot read, gives 0 steps and no division.
    if (Test([&] { return StrictValue(t_.increment) == 0; })) {
        Write(RangeField::NumSteps, "0");
        return;
    }
    Step([&] {
        // Initial 1200, final 700, increment -25: floor(500 / 25) = 20 steps.
        const double a = std::fabs(NumberOfText(t_.final) - StrictValue(t_.initial));
        const double b = std::fabs(NumberOfText(t_.increment));
        Write(RangeField::NumSteps, DotText(vb::Int(a / b)));
    });
}

}  // namespace

// NumSteps, and any value outside the enum, falls through to numSteps.
std::string& RangeTexts::Of(RangeField f) {
    switch (f) {
        case RangeField::Center:
            return center;
        case RangeField::HalfWidth:
            return halfWidth;
        case RangeField::Initial:
            return initial;
        case RangeField::Final:
            return final;
        case RangeField::Increment:
            return increment;
        case RangeField::NumSteps:
            break;
    }
    return numSteps;
}

double NumberOfText(const std::string& text) {
    return vb::Val(text);
}

int32_t WholeValueOfText(const std::string& text) {
    return vb::CLng(NumberOfText(text));
}

std::string HalfText(int64_t twice) {
    // twice / 2 truncates towards zero: 12501 gives "6250.5" and -3 gives "-1.5".
    const int64_t whole = twice / 2;
    if (twice % 2 == 0) return WholeText(whole);
    // An odd sum: the whole part towards zero, then ".5" with the sum's sign.
    vb::CheckedInt32(whole);
    // For -1 the whole part is 0, which to_string writes without a sign, so the sign is added to
    // give "-0.5".
    return (twice < 0 && whole == 0 ? "-" : "") + std::to_string(whole) + ".5";
}

RangeOutcome ApplyRangeRules(RangeTexts& texts, RangeForm form, bool directionIn,
                             const TravelSource& travel, const RangeSink& sink) {
    Rules rules(texts, directionIn, travel, sink);
    // RangeForm::None, or any other value, skips the form rules and only recounts the steps.
    switch (form) {
        case RangeForm::CenterHalfWidth:
            return rules.CentreMode();
        case RangeForm::EndPoints:
            return rules.EndPointsMode();
        case RangeForm::None:
            break;
    }
    rules.StepCount();
    return {};
}

}  // namespace vcurve

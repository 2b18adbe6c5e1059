#pragma once
// The V-curve range: centre and half width, or two end points, kept consistent with each
// other, with the focuser's travel, with the move direction (a run In goes from the higher
// position to the lower), and with the signed step and the step count.
//
// The rules work on the six texts as the window shows them. Every write and every message
// goes to a sink in the order the rules make them, so the window can apply each write at
// once (its change handling runs) and show each message. The travel limits are asked anew
// at every use. A step that fails (a text that is not a number, a value beyond 32 bits) is
// skipped; a test that fails counts as met.

#include <cstdint>
#include <functional>
#include <string>

namespace vcurve {

enum class RangeField { Center, HalfWidth, Initial, Final, Increment, NumSteps };
enum class RangeForm { CenterHalfWidth, EndPoints, None };

struct RangeTexts {
    std::string center, halfWidth, initial, final, increment, numSteps;
    std::string& Of(RangeField f);
};

struct TravelSource {
    std::function<int32_t()> max;  // highest position the focuser may go to
    std::function<int32_t()> min;  // lowest
};

struct RangeSink {
    std::function<void(RangeField, const std::string&)> write;
    std::function<void(const std::string&)> message;  // shown for kRangeMessageSeconds
};

// How long a range message stays up, seconds.
inline constexpr int kRangeMessageSeconds = 5;

struct RangeOutcome {
    // The chosen form's fields were incomplete: the derived fields were emptied.
    bool incomplete = false;
};

// Applies the rules to texts (which follow every write) and reports each write and message.
RangeOutcome ApplyRangeRules(RangeTexts& texts, RangeForm form, bool directionIn,
                             const TravelSource& travel, const RangeSink& sink);

// The text rules: the number a text begins with (0 for none), its whole value (halves to
// even, 32-bit, raising 6 beyond), and a half written with "." ("6250.5").
double NumberOfText(const std::string& text);
int32_t WholeValueOfText(const std::string& text);
std::string HalfText(int64_t twice);

}  // namespace vcurve

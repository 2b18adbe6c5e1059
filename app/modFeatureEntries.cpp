/*
 * Holds the fixed table of Features-tab entry rules and the checks that use it. A caller finds a
 * box's rule with FindEntryRule, then applies EnterCheckFails on Enter and PassedEntryValue on
 * leaving. Both checks read the text through EntryNumber and judge it with EntryValueInRange, so
 * the bounds live only in the table.
 */
#include "app/modFeatureEntries.h"

#include <limits>

#include "common/modUtility.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"

namespace {
// An infinite high with highIncluded false makes value < high true for every finite value.
constexpr double kNoLimit = std::numeric_limits<double>::infinity();
}  // namespace

const std::vector<EntryRule>& FeatureEntryRules() {
    using F = EntryFilter;
    using R = EnterReaction;
    using S = StoredForm;
    // Fields are positional, in EntryRule's order; the table is built on the first call and kept
    // for the program's life, so pointers from FindEntryRule stay valid.
    static const std::vector<EntryRule> rules = {
        {"txtCentralRegionWidthPercent", "Config", "CCDCentralRegionWidthPercent", true, F::Integer,
         "Value must be between 10 and 100", R::MessageOnly, "Value must be between 10 and 100", 10,
         true, 100, true, S::Number},
        {"txtConvergenceSteps", "Config", "FocusConvergenceSteps", true, F::Integer,
         "Convergence steps must be >= 0", R::TabAndFocusBack, "Value required", 0, true, kNoLimit,
         false, S::Number},
        {"txtConvergenceSamples", "Config", "FocusConvergenceSamples", false, F::Any, nullptr,
         R::MessageOnly, "Value required", 0, true, kNoLimit, false, S::Number},
        {"txtFailAttempts", "User", "FocusRoutineFailAttempts", true, F::Integer, "Value required",
         R::MessageOnly, "Value required", 0, true, kNoLimit, false, S::AsTyped},
        {"txtFailTimer", "User", "FocusRoutineFailTimer", true, F::Integer, nullptr, R::MessageOnly,
         "Value must be > 0", 0, false, kNoLimit, false, S::AsTyped},
        {"txtMaxHFD", "Config", "FocusRoutineMaxHFD", true, F::Decimal, "HFD must be > 0",
         R::FocusBack, "Value must be > 0", 0, false, kNoLimit, false, S::AsTyped},
        {"txtMaxDimStarExposure", "Config", "DimStarDetectionMaximumExposure", true, F::Decimal,
         "Value must be < 120", R::MessageOnly, "Value must be < 120 sec", 0, true, 120, false,
         S::Number},
        {"txtMinFlux", "Config", "DimStarDetectionMinimumFlux", true, F::Integer, nullptr,
         R::MessageOnly, "Value must be > 0", 0, false, kNoLimit, false, S::AsTyped},
        {"txtExposureMultiplier", "Config", "DimStarDetectionExposureMultiplier", true, F::Decimal,
         "Value must be > 1 and <= 5", R::FocusBack, "Value must be > 1 and <= 5", 1, false, 5,
         true, S::AsTyped},
    };
    return rules;
}

const EntryRule* FindEntryRule(const QString& box) {
    // Names are compared exactly, case included, and the first matching rule wins.
    for (const EntryRule& r : FeatureEntryRules())
        if (box == r.box) return &r;
    return nullptr;
}

std::optional<double> EntryNumber(const QString& text) {
    // Uses the first character of strDecimalSeparator, or '.' when it is empty.
    const char separator =
        strDecimalSeparator.isEmpty() ? '.' : strDecimalSeparator.at(0).toLatin1();
    const std::string t = text.toStdString();
    if (!vb::IsNumericText(t, separator)) return std::nullopt;
    return vb::CDblText(t, separator);
}

bool EntryValueInRange(const EntryRule& rule, double value) {
    // E.g. for txtExposureMultiplier (1 excluded, 5 included), 1 fails, 1.5 and 5 pass, and 5.01
    // fails.
    const bool aboveLow = rule.lowIncluded ? value >= rule.low : value > rule.low;
    const bool belowHigh = rule.highIncluded ? value <= rule.high : value < rule.high;
    return aboveLow && belowHigh;
}

bool EnterCheckFails(const EntryRule& rule, const QString& text) {
    // Empty text fails at once, without being parsed.
    if (text.isEmpty()) return true;
    const std::optional<double> v = EntryNumber(text);
    return !v || !EntryValueInRange(rule, *v);
}

std::optional<QString> PassedEntryValue(const EntryRule& rule, const QString& text) {
    const std::optional<double> v = EntryNumber(text);
    // Fails on exactly the cases where EnterCheckFails fails.
    if (text.isEmpty() || !v || !EntryValueInRange(rule, *v)) return std::nullopt;
    if (rule.stored == StoredForm::AsTyped) return text;
    // StoredForm::Number rewrites the text from the parsed value, e.g. a typed "010" is stored as
    // the text of 10.
    return QString::fromStdString(vb::NumberText(*v));
}

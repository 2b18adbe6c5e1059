#pragma once
// The validated boxes of the main window's Features tab: each box's key filter, its check
// on Enter and its check on leaving, with their messages, and the System-file key that a
// passed entry is stored under at once.

#include <QString>
#include <optional>
#include <vector>

enum class EntryFilter { Integer, Decimal, Any };
// What a failed Enter check does before its message.
enum class EnterReaction { MessageOnly, FocusBack, TabAndFocusBack };
// A passed entry is stored as typed, or as the number it reads as in its shortest form.
enum class StoredForm { Number, AsTyped };

struct EntryRule {
    const char* box;
    const char* section;
    const char* key;
    bool hasKeyHandler;  // without one, no filter and no Enter check
    EntryFilter filter;
    const char* enterMessage;  // nullptr: no Enter check
    EnterReaction enterReaction;
    const char* focusMessage;
    // A value passes within these bounds (both checks use the same).
    double low;
    bool lowIncluded;
    double high;  // +infinity: no upper bound
    bool highIncluded;
    StoredForm stored;
};

const std::vector<EntryRule>& FeatureEntryRules();
// The rule of a box by its name, or nullptr.
const EntryRule* FindEntryRule(const QString& box);

// The text as a number as a whole (blanks around it allowed; "." or the locale's separator),
// or nothing.
std::optional<double> EntryNumber(const QString& text);
bool EntryValueInRange(const EntryRule& rule, double value);
// The Enter check: fails for an empty text, a text that is no number, or a value out of range.
bool EnterCheckFails(const EntryRule& rule, const QString& text);
// The leave check: the text to store in its stored form, or nothing when the entry fails.
std::optional<QString> PassedEntryValue(const EntryRule& rule, const QString& text);

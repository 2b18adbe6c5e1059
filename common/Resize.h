#pragma once
// Proportional window resizing (module Resize): a window calls ResizeForm from its load,
// which records the window's inner size and every control's place and size (twips) the
// first time, and from its resize event, which scales every control from that record by
// the window's inner width and height. The records last for the life of the program.
//
// A tabbed container parks the controls of its hidden pages 75000 twips to the left: such
// places are recorded without the offset and get it back when scaled.

#include <QString>
#include <cstdint>
#include <vector>

class QObject;

namespace vb {
class VbForm;
}

// One record of a window (its place, size and inner size) or of a control (its place and
// size; the window's name; its index in a control array, 0 for a single control).
struct ResizeRecord {
    QString Name;
    int32_t Index = 0;
    QString FormName;
    int32_t Top = 0;
    int32_t Left = 0;
    int32_t Height = 0;
    int32_t Width = 0;
    int32_t ScaleHeight = 0;
    int32_t ScaleWidth = 0;
};

inline constexpr int32_t kTabPageOffset = 75000;
// A window this far down (twips) is parked out of sight and is not laid out.
inline constexpr double kParkedWindowTop = 30000;

// Records on first use, then scales every control; a nested call returns at once.
void ResizeForm(vb::VbForm& window);
// Scales one control from its record; a control without a record stays as it is.
void ResizeControl(QObject& control, vb::VbForm& window);
// The first record of the window, or -1.
int32_t FindFormIndex(const vb::VbForm& window);
// Records the window and every control of it that has no record yet.
int32_t AddForm(vb::VbForm& window);
// The first record of the control (by window name, name, and index for an array), or -1.
int32_t FindControlIndex(const QObject& control, const QString& windowName);
int32_t AddControl(const QObject& control, const QString& windowName);
// The inner width and height now against the recorded ones, in whole percent (truncated).
// Raise division by zero for a window recorded with no inner size.
int32_t GetWidthPercent(vb::VbForm& window);
float GetHeightPercent(vb::VbForm& window);
// value + 75000 for a value below 0.
int32_t RemoveTabOffset(int32_t value);

const std::vector<ResizeRecord>& ResizeFormRecords();
const std::vector<ResizeRecord>& ResizeControlRecords();
// Forgets every record (tests).
void ResetResizeTables();

// Proportional window resizing: the record made at the first call, scaling by the inner
// width and height, control arrays, hidden tab pages, parked windows and nested calls.

#include <gtest/gtest.h>
#include <QEvent>

#include "common/Resize.h"
#include "platform/vb/Controls.h"
#include "platform/vb/Twips.h"
#include "platform/vb/VbForm.h"

namespace {

// Whole pixels at 15 twips each, so that places come back exactly.
constexpr double kInnerWidth = 3000, kInnerHeight = 1800;

// A control's place in twips; PrintTo lets gtest print it in failure messages.
struct Place {
    double left, top, width, height;
    bool operator==(const Place&) const = default;
};

Place PlaceOf(const QWidget* w) {
    return {vb::TwipsLeft(w), vb::TwipsTop(w), vb::TwipsWidth(w), vb::TwipsHeight(w)};
}

void PrintTo(const Place& p, std::ostream* os) {
    *os << "(" << p.left << ", " << p.top << ", " << p.width << ", " << p.height << ")";
}

// A text box, a label, two buttons that share the name cmdStep as array indices 0 and 1, a frame
// holding a check box, and a menu.
class Resizable : public vb::VbForm {
  public:
    Resizable() : vb::VbForm("frmResizable") {
        box = new vb::VbTextBox(this, "txtValue");
        label = new vb::VbLabel(this, "lblValue", "Value");
        first = new vb::VbCommandButton(this, "cmdStep", "1", 0);
        second = new vb::VbCommandButton(this, "cmdStep", "2", 1);
        frame = new vb::VbFrame(this, "fraGroup", "Group");
        inFrame = new vb::VbCheckBox(this, "chkInGroup", "In group");
        // Moved into the frame, so its place is taken relative to the frame.
        inFrame->setParent(frame);
        menu = new vb::VbMenu(this, "mnuFile", "File");
        MoveInner(600, 900, kInnerWidth, kInnerHeight);
        vb::MoveTwips(box, 150, 300, 900, 300);
        vb::MoveTwips(label, 1200, 300, 600, 240);
        vb::MoveTwips(first, 150, 900, 600, 360);
        vb::MoveTwips(second, 900, 900, 600, 360);
        vb::MoveTwips(frame, 1650, 750, 1200, 900);
        vb::MoveTwips(inFrame, 75, 300, 900, 240);
    }
    // Places the window with an inner area (below its menu bar) of the given size.
    void MoveInner(double left, double top, double width, double height) {
        // Height() minus ScaleHeight() is the part outside the inner area, such as the border and
        // the menu bar; adding it makes the inner area exactly the size asked for.
        vb::MoveTwips(this, left, top, width, height + Height() - ScaleHeight());
    }
    // The menu is left out because it has no place.
    std::vector<QWidget*> Controls() const { return {box, label, first, second, frame, inFrame}; }

    vb::VbTextBox* box;
    vb::VbLabel* label;
    vb::VbCommandButton* first;
    vb::VbCommandButton* second;
    vb::VbFrame* frame;
    vb::VbCheckBox* inFrame;
    vb::VbMenu* menu;
};

std::vector<Place> Places(const Resizable& w) {
    std::vector<Place> places;
    for (const QWidget* c : w.Controls()) places.push_back(PlaceOf(c));
    return places;
}

class Resize : public ::testing::Test {
  protected:
    // Each test loads the window, and TearDown clears the tables so that the next test records it
    // afresh.
    void SetUp() override { window.Load(); }
    void TearDown() override { ResetResizeTables(); }
    void SetInnerSize(double width, double height) {
        window.MoveInner(window.Left(), window.Top(), width, height);
    }
    Resizable window;
};

}  // namespace

TEST_F(Resize, AtTheRecordedSizeNothingMovesAndTheWindowIsRecordedOnce) {
    const std::vector<Place> before = Places(window);
    // The first call records the window; the second, at the same size, moves nothing.
    ResizeForm(window);
    ResizeForm(window);
    EXPECT_EQ(Places(window), before);
    ASSERT_EQ(ResizeFormRecords().size(), 1u);
    EXPECT_EQ(ResizeFormRecords()[0].ScaleWidth, kInnerWidth);
    EXPECT_EQ(ResizeFormRecords()[0].ScaleHeight, kInnerHeight);
    // Every control once, the menu without a place.
    EXPECT_EQ(ResizeControlRecords().size(), 7u);
    EXPECT_EQ(FindFormIndex(window), 0);
    EXPECT_EQ(GetWidthPercent(window), 100);
    EXPECT_EQ(GetHeightPercent(window), 100.0f);
}

TEST_F(Resize, ControlsScaleWithTheInnerWidthAndHeight) {
    ResizeForm(window);  // the record, from the window's load
    const std::vector<Place> design = Places(window);
    struct Case {
        double width, height;
        int wantWidthPercent, wantHeightPercent;
    };
    // 2985 twips are 99.5 % of 3000: the percentage is truncated to 99.
    for (const Case& c : std::vector<Case>{{6000, 1800, 200, 100},
                                           {3000, 2700, 100, 150},
                                           {1500, 900, 50, 50},
                                           {2985, 1800, 99, 100}}) {
        SetInnerSize(c.width, c.height);
        ResizeForm(window);
        EXPECT_EQ(GetWidthPercent(window), c.wantWidthPercent);
        EXPECT_EQ(GetHeightPercent(window), c.wantHeightPercent);
        const std::vector<Place> now = Places(window);
        for (size_t i = 0; i < design.size(); ++i) {
            const Place& d = design[i];
            // (value x percent) \ 100, to the pixel the twips fall in.
            auto scaled = [](double v, int p) { return std::floor(v * p / 100 / 15) * 15; };
            EXPECT_NEAR(now[i].left, scaled(d.left, c.wantWidthPercent), 15) << i << " " << c.width;
            EXPECT_NEAR(now[i].width, scaled(d.width, c.wantWidthPercent), 15) << i;
            EXPECT_NEAR(now[i].top, scaled(d.top, c.wantHeightPercent), 15) << i;
            EXPECT_NEAR(now[i].height, scaled(d.height, c.wantHeightPercent), 15) << i;
        }
    }
    // Back at the recorded size, every control is where it started.
    SetInnerSize(kInnerWidth, kInnerHeight);
    ResizeForm(window);
    EXPECT_EQ(Places(window), design);
}

TEST_F(Resize, DoublingTheWidthDoublesLeftAndWidthOnly) {
    ResizeForm(window);
    SetInnerSize(2 * kInnerWidth, kInnerHeight);
    ResizeForm(window);
    // Only left and width double, 150 to 300 and 900 to 1800; inside the frame the check box's
    // left goes from 75 to 150.
    EXPECT_EQ(PlaceOf(window.box), (Place{300, 300, 1800, 300}));
    EXPECT_EQ(PlaceOf(window.inFrame), (Place{150, 300, 1800, 240}));
    // The two buttons of one array keep their own places.
    EXPECT_EQ(PlaceOf(window.first), (Place{300, 900, 1200, 360}));
    EXPECT_EQ(PlaceOf(window.second), (Place{1800, 900, 1200, 360}));
}

TEST_F(Resize, AControlOnAHiddenTabPageKeepsItsPageOffset) {
    // The label sits kTabPageOffset left of its design place, as on a hidden page; its record
    // holds 1200 with the offset removed, and the offset is put back after doubling to 2400.
    vb::MoveTwips(window.label, 1200 - kTabPageOffset, 300, 600, 240);
    ResizeForm(window);
    EXPECT_EQ(
        ResizeControlRecords()[static_cast<size_t>(FindControlIndex(*window.label, "frmResizable"))]
            .Left,
        1200);
    SetInnerSize(2 * kInnerWidth, kInnerHeight);
    ResizeForm(window);
    EXPECT_EQ(PlaceOf(window.label), (Place{2400 - kTabPageOffset, 300, 1200, 240}));
    EXPECT_EQ(RemoveTabOffset(-15), kTabPageOffset - 15);
    EXPECT_EQ(RemoveTabOffset(0), 0);
}

TEST_F(Resize, AParkedWindowAndANestedCallAreNotLaidOut) {
    ResizeForm(window);
    const std::vector<Place> design = Places(window);
    // At kParkedWindowTop, ResizeForm leaves the controls alone even at double width.
    window.MoveInner(window.Left(), kParkedWindowTop, 2 * kInnerWidth, kInnerHeight);
    ResizeForm(window);
    EXPECT_EQ(Places(window), design);

    // A resize event raised by the resizing itself starts no second pass.
    window.MoveInner(0, 0, 2 * kInnerWidth, kInnerHeight);
    window.show();
    // When the box is resized during the outer pass, this filter calls ResizeForm again, once
    // only.
    struct Nested : QObject {
        Resizable* window = nullptr;
        std::vector<Place> before, after;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Resize && before.empty()) {
                before = Places(*window);
                ResizeForm(*window);
                after = Places(*window);
            }
            return false;
        }
    } nested;
    nested.window = &window;
    window.box->installEventFilter(&nested);
    ResizeForm(window);
    ASSERT_FALSE(nested.before.empty());
    // The inner call changes nothing.
    EXPECT_EQ(nested.after, nested.before);
    EXPECT_EQ(PlaceOf(window.second), (Place{1800, 900, 1200, 360}));  // the outer pass ran on
    window.hide();
}

TEST_F(Resize, AWindowRecordedWithNoInnerSizeIsNotLaidOut) {
    // Recorded with a zero inner size, the window is left as it is by later calls, even at full
    // size.
    SetInnerSize(0, 0);
    ResizeForm(window);
    SetInnerSize(kInnerWidth, kInnerHeight);
    const std::vector<Place> before = Places(window);
    ResizeForm(window);
    EXPECT_EQ(Places(window), before);
}

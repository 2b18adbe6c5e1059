// The key filters, the value helpers, the component tests, window placement and the
// document opener.

#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>
#include <cmath>
#include <optional>

#include "common/ProgramState.h"
#include "common/WindowPlacement.h"
#include "common/modFile_IO.h"
#include "common/modUtility.h"
#include "platform/ascom/Chooser.h"
#include "platform/vb/Controls.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/FormPlacement.h"
#include "platform/vb/Twips.h"
#include "platform/vb/VbForm.h"
#include "platform/vb/core/CreateObject.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "platform/win/RegistryStore.h"
#include "platform/win/Shell.h"
#include "platform/win/SysInfo.h"
#include "tests/support/FakeServices.h"

// Each key goes through each of the five filters, once under each separator. The filter changes
// the key in place.
TEST(KeyFilters, EachFilterPassesItsCharactersUnderEitherSeparator) {
    using Filter = void (*)(int&);
    struct Column {
        const char* name;
        Filter filter;
    };
    const std::vector<Column> filters = {{"Integer", KeyPressInteger},
                                         {"SignedInteger", KeyPressSignedInteger},
                                         {"SignedInteger2", KeyPressSignedInteger2},
                                         {"Decimal", KeyPressDecimal},
                                         {"SignedDecimal", KeyPressSignedDecimal}};
    // What each key becomes, per filter in the order above; 's' stands for the separator.
    struct Row {
        int key;
        const char* results;
    };
    // Each results string has one character per filter, in column order. '\0' means the key is
    // cleared to 0. For example, '-' is cleared by Integer and Decimal and passed by the three
    // signed filters. Both '.' and ',' become the current separator in the two decimal filters.
    const std::vector<Row> table = {
        {8, "\b\b\b\b\b"},   {13, "\r\r\r\r\r"},  {'0', "00000"},
        {'9', "99999"},      {'-', "\0--\0-"},    {'+', "\0\0+\0+"},
        {'.', "\0\0\0ss"},   {',', "\0\0\0ss"},   {'#', "\0\0\0\0\0"},  // "#" is no digit
        {'a', "\0\0\0\0\0"}, {' ', "\0\0\0\0\0"}, {'e', "\0\0\0\0\0"},
    };
    for (char separator : {'.', ','}) {
        vb::SetFormatDecimalSeparator(separator);
        for (const Row& row : table) {
            for (size_t f = 0; f < filters.size(); ++f) {
                int key = row.key;
                filters[f].filter(key);
                const int want =
                    row.results[f] == 's' ? separator : static_cast<unsigned char>(row.results[f]);
                EXPECT_EQ(key, want)
                    << filters[f].name << " key " << row.key << " separator " << separator;
            }
        }
    }
    // Put back the default separator so later tests are not affected.
    vb::SetFormatDecimalSeparator('.');
}

TEST(ValueHelpers, TiesSignsZerosAndParity) {
    // A tie gives the second argument: visible with the two zeros.
    EXPECT_TRUE(std::signbit(MaxOf(0.0, -0.0)));
    EXPECT_TRUE(std::signbit(MinOf(0.0, -0.0)));
    EXPECT_EQ(MaxOf(3, 5), 5);
    EXPECT_EQ(MinOf(3.5f, 2.5f), 2.5f);
    // A zero number or an empty string gives 4E-100 instead. A numeric string is parsed, and any
    // other string throws VbError.
    EXPECT_EQ(NonZeroValue(0.0), 4E-100);
    EXPECT_EQ(NonZeroValue(QString()), 4E-100);
    EXPECT_EQ(NonZeroValue(2.5), 2.5);
    EXPECT_EQ(NonZeroValue(QString("-1.25")), -1.25);
    EXPECT_THROW(NonZeroValue(QString("abc")), vb::VbError);
    // IsEven matches n % 2 == 0 for negative numbers too, so -3 is odd.
    for (int n : {-4, -2, 0, 2, 7}) EXPECT_EQ(IsEven(n), n % 2 == 0) << n;
    EXPECT_FALSE(IsEven(-3));
    EXPECT_TRUE(ContainsSign("12+"));
    EXPECT_TRUE(ContainsSign("-5"));
    EXPECT_FALSE(ContainsSign("1.5"));
}

TEST(ValueHelpers, TransposeMovesBoundsWithTheirDimension) {
    // Bounds 1..3 by 0..1. Transposing swaps the bounds along with the data: a(1,0) = 10 becomes
    // a(0,1).
    vb::Array2D<int> a(1, 3, 0, 1);
    for (int i = 1; i <= 3; ++i)
        for (int j = 0; j <= 1; ++j) a(i, j) = 10 * i + j;
    TransposeArray(a);
    ASSERT_EQ(a.LBound(1), 0);
    ASSERT_EQ(a.UBound(1), 1);
    ASSERT_EQ(a.LBound(2), 1);
    ASSERT_EQ(a.UBound(2), 3);
    for (int i = 1; i <= 3; ++i)
        for (int j = 0; j <= 1; ++j) EXPECT_EQ(a(j, i), 10 * i + j);
}

TEST(ValueHelpers, PathsSplitAtTheirLastSeparator) {
    struct Case {
        const char* path;
        const char* folder;  // nullptr: no folder part, an error for the caller
        const char* name;
    };
    // The split is at the last '\\' or '/', and the two may be mixed. A trailing separator gives
    // an empty name. With no separator, the name is the whole path and GetPathFolder throws
    // kErrInvalidCall.
    for (const Case& c :
         {Case{"C:\\A\\B.ini", "C:\\A\\", "B.ini"},
          Case{"/home/u/Kestrava/MySystem.ini", "/home/u/Kestrava/", "MySystem.ini"},
          Case{"C:\\Data/Sys\\x", "C:\\Data/Sys\\", "x"}, Case{"/tmp/", "/tmp/", ""},
          Case{"B.ini", nullptr, "B.ini"}}) {
        EXPECT_EQ(GetPathFileName(c.path).toStdString(), c.name) << c.path;
        if (c.folder) {
            EXPECT_EQ(GetPathFolder(c.path).toStdString(), c.folder) << c.path;
        } else {
            try {
                GetPathFolder(c.path);
                ADD_FAILURE() << c.path;
            } catch (const vb::VbError& e) {
                EXPECT_EQ(e.Number(), vb::kErrInvalidCall);
            }
        }
    }
}

TEST(Components, PresenceFollowsTheFactoryAndRegisteredServersAreFound) {
    kvtest::FakeServices services;
    auto& factory = vb::ComponentFactory::Instance();
    // Installed means the chooser component is registered and marked installed in the factory.
    // NOVAS is never registered here, so it is absent.
    EXPECT_FALSE(AscomPlatformIsInstalled());
    ascom::RegisterChooser();
    EXPECT_TRUE(AscomPlatformIsInstalled());
    factory.SetInstalled(ascom::kChooserProgId, false);  // the "platform absent" switch
    EXPECT_FALSE(AscomPlatformIsInstalled());
    EXPECT_FALSE(NovasIsInstalled());

    // The lookup goes from the ProgID to its CLSID, then to that CLSID's LocalServer32 default
    // value. It gives "" if either step is missing. The ProgID matches regardless of case, and the
    // value comes back as stored, with quotes and arguments.
    EXPECT_EQ(GetLocalServerPath("MaxIm.CCDCamera"), "");
    win::RegSetString(win::HKEY_CLASSES_ROOT, "MaxIm.CCDCamera\\CLSID", "", "{4C1A}");
    EXPECT_EQ(GetLocalServerPath("MaxIm.CCDCamera"), "");  // its class has no server entry yet
    win::RegSetString(win::HKEY_CLASSES_ROOT, "CLSID\\{4C1A}\\LocalServer32", "",
                      "\"/opt/maxim/MaxIm_DL\" -Embedding");
    EXPECT_EQ(GetLocalServerPath("maxim.ccdcamera"), "\"/opt/maxim/MaxIm_DL\" -Embedding");

    // answer is 1 for Yes and 0 otherwise. Once the scripted Yes is used up, the next dialog
    // answers No.
    int16_t answer = -1;
    vb::DialogScript::AnswerButton(vb::vbYes);
    AskYesNo("Save file?", answer);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(vb::DialogScript::Shown().back().buttons, 36);
    AskYesNo("Save file?", answer);  // no scripted answer: No
    EXPECT_EQ(answer, 0);
}

namespace {

// ToggleAlwaysOnTop works through a menu named mnuSetOnTop; a form without one makes it throw.
class PlacedForm : public vb::VbForm {
  public:
    PlacedForm() : vb::VbForm("frmPlaced") {
        mnuSet = new vb::VbMenu(this, "mnuSet", "Set");
        mnuSetOnTop = new vb::VbMenu(this, "mnuSetOnTop", "On Top", mnuSet);
    }
    vb::VbMenu* mnuSet;
    vb::VbMenu* mnuSetOnTop;
};

}  // namespace

TEST(WindowPlacement, FitFormOnScreenKeepsOrCentres) {
    PlacedForm form;
    form.Load();
    form.Move(0, 0, 3000, 1500);
    const win::WorkArea a = win::WorkAreaTwips();
    // The centred place is the work area's centre less half the form's size.
    const double centredLeft = a.left + a.width / 2 - form.Width() / 2;
    const double centredTop = a.top + a.height / 2 - form.Height() / 2;
    struct Case {
        const char* what;
        double top, left;  // asked
        double wantTop, wantLeft;
    };
    // A place on screen is kept. One only above the work area has its top raised to the area's top
    // and its left kept. Any other out-of-area place is centred.
    const std::vector<Case> cases = {
        {"on the screen", 600, 900, 600, 900},
        {"above the work area: moved down, left kept", a.top - 450, 900, a.top, 900},
        {"centre right of the work area", 600, a.left + a.width - 1000, centredTop, centredLeft},
        {"centre left of the work area", 600, -2000, centredTop, centredLeft},
        {"centre below the work area", a.top + a.height - 300, 900, centredTop, centredLeft},
    };
    for (const Case& c : cases) {
        int32_t top = static_cast<int32_t>(c.top), left = static_cast<int32_t>(c.left);
        // top and left are passed by reference and receive the place actually used.
        FitFormOnScreen(form, top, left);
        // The window lands on whole pixels: 15 twips.
        EXPECT_NEAR(form.Top(), c.wantTop, 15) << c.what;
        EXPECT_NEAR(form.Left(), c.wantLeft, 15) << c.what;
        EXPECT_NEAR(top, c.wantTop, 15) << c.what;
        EXPECT_NEAR(left, c.wantLeft, 15) << c.what;
    }
    EXPECT_EQ(form.Width(), 3000);
    form.Unload();
}

TEST(WindowPlacement, ToggleAlwaysOnTopTwiceLeavesTheWindowAsItWas) {
    PlacedForm form;
    form.Show();
    form.Move(1500, 1500, 3000, 1500);
    // The check mark and the stays-on-top flag change together, and the window must still be
    // visible after its flags change; its size is kept.
    ToggleAlwaysOnTop(form);
    EXPECT_TRUE(form.mnuSetOnTop->Checked());
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(form.isVisible());
    ToggleAlwaysOnTop(form);
    EXPECT_FALSE(form.mnuSetOnTop->Checked());
    EXPECT_FALSE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(form.Width(), 3000);
    EXPECT_EQ(form.Height(), 1500);
    vb::VbForm plain("frmPlain");
    EXPECT_THROW(ToggleAlwaysOnTop(plain), vb::VbError);
    form.Unload();
}

namespace {

// A window of the program with a design size and, when one is given, a stored place that
// its Form_Load puts it at, as the programs' windows do.
class OpenedForm : public vb::VbForm {
  public:
    // InitializeComponent puts the window at design with its design size. Form_Load then moves it
    // to stored, if one is given.
    OpenedForm(const QString& name, double width, double height)
        : vb::VbForm(name), width_(width), height_(height) {}
    QPoint design;                 // where it opens unplaced, twips
    std::optional<QPoint> stored;  // twips

  protected:
    void InitializeComponent() override {
        vb::MoveTwips(this, design.x(), design.y(), width_, height_);
    }
    void Form_Load() override {
        if (stored) Move(stored->x(), stored->y());
    }

  private:
    double width_, height_;
};

// Whole-twip rectangle of a form, so places can be compared exactly and tested for overlap.
QRect Twips(const vb::VbForm& f) {
    return QRect(vb::CLng(f.Left()), vb::CLng(f.Top()), vb::CLng(f.Width()), vb::CLng(f.Height()));
}

}  // namespace

TEST(WindowPlacement, AWindowWithoutAPlaceOfItsOwnOpensClearOfTheMainWindow) {
    // Turns placement of unplaced windows on. The test turns it off at the end with
    // SetLoadPlacement(nullptr).
    PlaceLoadedWindowsClearOfMainWindow();
    const win::WorkArea a = win::WorkAreaTwips();
    const QRect area(vb::CLng(a.left), vb::CLng(a.top), vb::CLng(a.width), vb::CLng(a.height));
    OpenedForm main("frmMain", 4500, 3000);
    main.Show();
    struct Case {
        const char* what;
        double mainLeft;  // twips from the work area's left
        std::optional<QPoint> stored;
        bool wantRightOfMain, wantLeftOfMain;
        bool loadedHidden = false;  // both loaded before either is shown, as a focus run does
    };
    // A main-window left offset that puts its right edge on the work area's right edge, leaving no
    // room to its right.
    const double right = a.width - main.Width();
    const std::vector<Case> cases = {
        {"room at the right", 0, std::nullopt, true, false},
        {"main at the screen's right edge: at its left", right, std::nullopt, false, true},
        {"a stored place stays, over the main window or not", 0, QPoint(300, 300), false, false},
        {"loaded hidden, placed as shown", 0, std::nullopt, true, false, true},
        {"loaded hidden with a stored place", 0, QPoint(300, 300), false, false, true},
    };
    for (const Case& c : cases) {
        main.Move(a.left + c.mainLeft, a.top);
        OpenedForm first("frmFirst", 3000, 2000), second("frmSecond", 3000, 2000);
        first.stored = second.stored = c.stored;
        // Unplaced, both would open over the main window's top left corner.
        first.design = second.design = QPoint(vb::CLng(main.Left()), vb::CLng(main.Top()));
        if (c.loadedHidden) {
            first.Load();
            second.Load();
        }
        first.Show();
        second.Show();
        for (const OpenedForm* f : {&first, &second}) {
            const QRect r = Twips(*f);
            if (c.stored) {
                EXPECT_EQ(r.topLeft(), *c.stored) << c.what;
                continue;
            }
            EXPECT_FALSE(r.intersects(Twips(main))) << c.what << ": " << f->Name().toStdString();
            // The window must stay inside the work area, with 15 twips of slack for rounding to
            // pixels.
            EXPECT_TRUE(area.adjusted(-15, -15, 15, 15).contains(r)) << c.what;
            if (c.wantRightOfMain) {
                EXPECT_GE(r.left(), Twips(main).right()) << c.what;
            }
            if (c.wantLeftOfMain) {
                EXPECT_LE(r.right(), Twips(main).left()) << c.what;
            }
        }
        // The second opens below the first, not on it.
        if (!c.stored) {
            EXPECT_FALSE(Twips(first).intersects(Twips(second))) << c.what;
        }
        first.Unload();
        second.Unload();
    }
    // The main window itself, and a window clear of it, stay where they are.
    main.Move(a.left, a.top);
    OpenedForm clear("frmClear", 1500, 1500);
    clear.stored = QPoint(vb::CLng(a.left + main.Width() + 1500), vb::CLng(a.top + 1500));
    clear.Show();
    EXPECT_EQ(Twips(clear).topLeft(), *clear.stored);
    // Placing the main window clear of itself leaves it where it is.
    PlaceClearOfMainWindow(main);
    EXPECT_EQ(Twips(main).topLeft(), QPoint(vb::CLng(a.left), vb::CLng(a.top)));
    clear.Unload();
    main.Unload();
    vb::SetLoadPlacement(nullptr);
}

TEST(OpenFolderTest, OpensTheFirstDocumentFoundOrSaysItCannot) {
    kvtest::FakeServices services;
    QTemporaryDir app;
    // The documents are looked up under strAppPath, so it points at the temporary folder.
    strAppPath = app.path();
    QDir(app.path()).mkpath("Docs");
    ASSERT_TRUE(WriteTextFile(app.filePath("Docs/Kestrava_Revision_History.MHT"), "x"));
    // Found only in Docs, the file is opened with the shell verb "open".
    OpenFolder("Kestrava_Revision_History.MHT");
    ASSERT_EQ(win::ShellRequests().size(), 1u);
    EXPECT_EQ(win::ShellRequests()[0].verb, "open");
    EXPECT_EQ(QString::fromStdString(win::ShellRequests()[0].path),
              app.filePath("Docs/Kestrava_Revision_History.MHT"));

    ASSERT_TRUE(WriteTextFile(app.filePath("Kestrava_Revision_History.MHT"),
                              "x"));  // the program's folder first
    // When the file is in both places, the program folder's copy wins.
    OpenFolder("Kestrava_Revision_History.MHT");
    EXPECT_EQ(QString::fromStdString(win::ShellRequests()[1].path),
              app.filePath("Kestrava_Revision_History.MHT"));

    // When no copy exists, no shell request is made. The popup (5 s) and the log both read "Could
    // not open /" followed by the name.
    OpenFolder("Kestrava Help.chm");
    EXPECT_EQ(win::ShellRequests().size(), 2u);
    EXPECT_EQ(services.popups, QStringList{"Could not open /Kestrava Help.chm"});
    EXPECT_EQ(services.popupSeconds, QList<double>{5});
    EXPECT_EQ(services.log, QStringList{"Could not open /Kestrava Help.chm"});
}

// The runtime's numeric rules, arrays, error texts and component factory.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/vb/core/Array2D.h"
#include "platform/vb/core/CreateObject.h"
#include "platform/vb/core/VbError.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"

using namespace vb;

namespace {
// Runs f and answers the Number of the VbError it raises, or 0 when it returns normally; any other
// exception passes through, so a test that expects a VbError fails loudly instead of reading 0.
int32_t ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const VbError& e) {
        return e.Number();
    }
    return 0;
}
}  // namespace

// Exact halves go to the even neighbour, so 8.5 gives 8 and -3.5 gives -4, while 2.4999 is no half
// and goes down to 2. CInt and CLng round the same way before they narrow.
TEST(VbMath, RoundsHalvesToEven) {
    struct Case {
        double in;
        double want;
    } cases[] = {{75.5, 76}, {8.5, 8},    {-2.5, -2}, {-3.5, -4},       {0.5, 0},
                 {1.5, 2},   {2.4999, 2}, {-0.6, -1}, {1e9 + 0.5, 1e9}, {7, 7}};
    for (const Case& c : cases) EXPECT_EQ(RoundHalfEven(c.in), c.want) << "in " << c.in;
    EXPECT_EQ(CInt(75.5), 76);
    EXPECT_EQ(CLng(-2.5), -2);
}

// Int rounds toward minus infinity and Fix toward zero, so they agree on positives and differ by
// one on negative non-integers: -2.5 gives -3 from Int and -2 from Fix.
TEST(VbMath, IntIsFloorAndFixTruncates) {
    EXPECT_EQ(Int(-2.5), -3);
    EXPECT_EQ(Int(-0.1), -1);
    EXPECT_EQ(Int(2.9), 2);
    EXPECT_EQ(Fix(-2.5), -2);
}

// The range check comes after rounding: 32767.4 rounds to 32767 and fits, 32767.5 rounds to 32768
// and does not. A NaN has no integer value and is reported as overflow too, as is a double beyond
// float range passed to CSng.
TEST(VbMath, NarrowingRaisesOverflow) {
    EXPECT_EQ(CInt(32767.4), 32767);
    EXPECT_EQ(ErrorOf([] { CInt(32767.5); }), kErrOverflow);  // rounds to 32768
    EXPECT_EQ(CInt(-32768.5), -32768);                        // rounds to the even -32768
    EXPECT_EQ(ErrorOf([] { CLng(3e9); }), kErrOverflow);
    EXPECT_EQ(ErrorOf([] { CLng(std::nan("")); }), kErrOverflow);
    EXPECT_EQ(ErrorOf([] { CSng(1e300); }), kErrOverflow);
    EXPECT_EQ(ErrorOf([] { CheckedInt16(40000); }), kErrOverflow);
}

// Val skips spaces anywhere, stops at the first character that cannot continue a number, and
// answers 0 when there are no digits. Only '.' is a decimal point here, so "1,5" stops at the
// comma. &HFFFF reads as -1, its 16-bit two's-complement value, while &HFF stays 255.
TEST(VbMath, ValReadsTheLeadingNumberLeniently) {
    struct Case {
        const char* in;
        double want;
    } cases[] = {{"12abc", 12},  {"  1 2 3", 123}, {"-3.25x", -3.25}, {"abc", 0},     {"", 0},
                 {"1.5.2", 1.5}, {"2e3", 2000},    {"&HFF", 255},     {"&HFFFF", -1}, {"&O17", 15},
                 {"1,5", 1},     {".5", 0.5},      {"1e", 1}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(Val(c.in), c.want) << "in '" << c.in << "'";
}

// The Text conversions take only a whole number text, with surrounding spaces allowed and the
// separator chosen by the caller; trailing characters or an empty text are a type mismatch, not 0
// as with Val. CIntText rounds like CInt (8.5 to 8) and overflows past 16 bits. CBoolText takes
// True or False in any case, or a number.
TEST(VbMath, StrictConversionRejectsAnythingButANumber) {
    EXPECT_DOUBLE_EQ(CDblText(" 2.5 "), 2.5);
    EXPECT_DOUBLE_EQ(CDblText("2,5", ','), 2.5);
    EXPECT_EQ(CIntText("8.5"), 8);
    EXPECT_EQ(ErrorOf([] { CDblText("12x"); }), kErrTypeMismatch);
    EXPECT_EQ(ErrorOf([] { CDblText(""); }), kErrTypeMismatch);
    EXPECT_EQ(ErrorOf([] { CIntText("99999"); }), kErrOverflow);
    EXPECT_TRUE(CBoolText("True"));
    EXPECT_FALSE(CBoolText("false"));
    EXPECT_TRUE(CBoolText("-1"));
    EXPECT_FALSE(CBoolText("0"));
    EXPECT_EQ(ErrorOf([] { CBoolText("yes"); }), kErrTypeMismatch);
    EXPECT_FALSE(IsNumericText("1.2.3"));
}

TEST(VbMath, DivisionErrors) {
    EXPECT_EQ(ErrorOf([] { Divide(1, 0); }), kErrDivisionByZero);
    EXPECT_EQ(ErrorOf([] { Divide(0, 0); }), kErrOverflow);
    EXPECT_EQ(ErrorOf([] { IntDiv(5, 0.4); }), kErrDivisionByZero);  // 0.4 rounds to 0
    EXPECT_EQ(IntDiv(7.5, 2), 4);                                    // 7.5 rounds to 8
    EXPECT_EQ(Mod(-7, 3), -1);
}

TEST(VbFormat, NumericPatterns) {
    struct Case {
        double v;
        const char* pattern;
        const char* want;
    } cases[] = {{2.5, "0", "3"},
                 {3.14159, "0.0", "3.1"},
                 {0.125, "0.00", "0.13"},
                 {1.005, "0.00", "1.01"},
                 {5.25, "##0.0", "5.3"},
                 {123.456, "##0.0", "123.5"},
                 {0.5, "#0.000000", "0.500000"},
                 {-1.25, "0.0", "-1.3"},
                 {-0.04, "0.0", "0.0"},
                 {7, "00", "07"},
                 {0.4, "#.0", ".4"},
                 {99.96, "0.0", "100.0"},
                 {12345.678, "0", "12346"}};
    for (const Case& c : cases)
        EXPECT_EQ(Format(c.v, c.pattern), c.want) << c.v << " " << c.pattern;
}

// Infinities and NaN raise overflow under either pattern instead of producing a text. NumberText
// must give a text that CDblText reads back to the identical double, even at DBL_MAX and at a
// value just below it.
TEST(VbFormat, NonFiniteValuesOverflowAndTheLargestNumbersReadBack) {
    for (const double v : {INFINITY, -INFINITY, NAN}) {
        EXPECT_EQ(ErrorOf([&] { Format(v, "0.00"); }), kErrOverflow) << v;
        EXPECT_EQ(ErrorOf([&] { Format(v, "0"); }), kErrOverflow) << v;
    }
    for (const double v : {DBL_MAX, -DBL_MAX, 1.7976931348623e308, 123.456, 1e300}) {
        double back = 0;
        EXPECT_EQ(ErrorOf([&] { back = CDblText(NumberText(v), '.'); }), 0) << NumberText(v);
        EXPECT_EQ(back, v) << NumberText(v);
    }
    EXPECT_EQ(NumberText(1e300), "1e+300");  // fifteen digits where they read back
}

// The separator is process-wide state, so the test puts '.' back before it ends; later tests
// format with '.'.
TEST(VbFormat, UsesTheLocaleSeparator) {
    SetFormatDecimalSeparator(',');
    EXPECT_EQ(Format(1.5, "0.0"), "1,5");
    EXPECT_EQ(NumberText(2.25), "2,25");
    SetFormatDecimalSeparator('.');
    EXPECT_EQ(NumberText(2.25), "2.25");
}

// Bounds are inclusive per dimension, here 2..5 by -1..1, and the element at both lower bounds is
// at offset 0. An index outside its range, a dimension other than 1 or 2, or LBound on an array
// never dimensioned raises a subscript error.
TEST(Array2D, ArbitraryBoundsAndCheckedIndexing) {
    Array2D<int> a(2, 5, -1, 1);
    EXPECT_EQ(a.LBound(1), 2);
    EXPECT_EQ(a.UBound(1), 5);
    EXPECT_EQ(a.LBound(2), -1);
    a(5, 1) = 7;
    a(2, -1) = 3;
    EXPECT_EQ(a.At(5, 1), 7);
    EXPECT_EQ(a.Data()[0], 3);  // first index runs fastest
    EXPECT_EQ(ErrorOf([&] { a(6, 0); }), kErrSubscript);
    EXPECT_EQ(ErrorOf([&] { a(2, 2); }), kErrSubscript);
    EXPECT_EQ(ErrorOf([&] { a.UBound(3); }), kErrSubscript);
    // Takes a new upper bound for the second dimension, here 1 to 3, keeping existing elements and
    // zero-filling the new ones.
    a.ReDimPreserve(3);
    EXPECT_EQ(a(5, 1), 7);
    EXPECT_EQ(a(5, 3), 0);
    Array2D<int> empty;
    EXPECT_EQ(ErrorOf([&] { empty.LBound(); }), kErrSubscript);
}

// The three report shapes differ: a plain error gives number and text over the location; a device
// error puts the error's source in front; a settings error puts the location first and adds a
// fixed suffix. Texts are compared exactly, CR-LF included.
TEST(VbError, ReportTextsByteForByte) {
    const VbError e(6, "MaxIm.CCDCamera", "Overflow");
    EXPECT_EQ(ErrorReportText(e, "frmMain sub CmdExpose"),
              "Error 6: Overflow\r\nfrmMain sub CmdExpose");
    EXPECT_EQ(DeviceErrorReportText(e, "modComponents Sub MoveFocuserTo"),
              "MaxIm.CCDCamera Error 6: Overflow\r\nmodComponents Sub MoveFocuserTo");
    EXPECT_EQ(SettingsErrorReportText(e, "modUtility - iniGetData"),
              "modUtility - iniGetData\r\n: Error Number 6: Overflow - Unknown Error");
}

namespace {
// A registered type whose value shows that an object came through the factory.
struct Widget : ComObject {
    int value = 42;
};
struct Other : ComObject {};
}  // namespace

// Identifiers match without regard to case. Creating as the wrong type is a type mismatch, an
// unknown identifier cannot be created, and an identifier marked not installed is refused although
// registered, until the marks are cleared. The factory is a singleton, so registrations outlive
// the test.
TEST(ComponentFactory, CreatesByIdentifierAndRefusesWhatIsNotInstalled) {
    auto& f = ComponentFactory::Instance();
    f.Register("Test.Widget", [] { return std::make_shared<Widget>(); });
    EXPECT_EQ(CreateObject<Widget>("test.WIDGET")->value, 42);
    EXPECT_EQ(ErrorOf([] { CreateObject<Other>("Test.Widget"); }), kErrTypeMismatch);
    EXPECT_EQ(ErrorOf([] { CreateObject<Widget>("No.Such"); }), kErrCannotCreateObject);

    f.SetInstalled("TEST.widget", false);
    EXPECT_FALSE(f.IsInstalled("Test.Widget"));
    EXPECT_EQ(ErrorOf([] { CreateObject<Widget>("Test.Widget"); }), kErrCannotCreateObject);
    f.ClearInstalledMarks();
    EXPECT_TRUE(f.IsInstalled("Test.Widget"));
}

// The file has a section, comment lines starting with ';', and key = value lines with spaces
// trimmed; a value of 0 marks the identifier not installed. The marks are cleared at the end
// because the singleton would keep them for later tests.
TEST(ComponentFactory, ReadsTheInstalledSetting) {
    auto& f = ComponentFactory::Instance();
    f.Register("Test.Camera", [] { return std::make_shared<Widget>(); });
    const std::string path = ComponentFactory::DefaultInstalledSettingPath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    {
        std::ofstream out(path);
        out << "[Components]\n; comment\n Test.Camera = 0 \n";
    }
    f.LoadInstalledSetting(path);
    EXPECT_FALSE(f.IsInstalled("test.camera"));
    f.ClearInstalledMarks();
}

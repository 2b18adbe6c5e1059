/*
 * Builds each wizard screen's instruction text from one table of pieces. WizardText finds the
 * screen's entry and walks its pieces in order. It appends each literal as text, or in its place
 * one of the three values the caller passes. The table is built on the first call and shared by
 * every later call. A screen with no entry gives an empty string.
 */
#include "wizards/WizardTexts.h"

#include <initializer_list>
#include <vector>

namespace {

// A piece of a screen's text: a literal, or one of the values filled in.
enum class Fill { None, Software, FourthLine, SystemName };
// One piece of a screen's text. A fill piece keeps the empty literal, which is never read:
// WizardText appends the caller's value in its place.
struct Piece {
    const char* text = "";
    Fill fill = Fill::None;
};
// The line break every screen uses; two in a row leave a blank line.
constexpr Piece kBreak{"\r\n"};
// Marks where the imaging software's name goes; the Windows screen uses it twice.
constexpr Piece kSoftware{"", Fill::Software};
// Marks where the Windows screen's fourth list line goes.
constexpr Piece kFourthLine{"", Fill::FourthLine};
// Marks where the chosen System's name goes, between the quotes of the Ready screen.
constexpr Piece kSystemName{"", Fill::SystemName};

// Ties a screen to its pieces, which are joined in vector order with nothing between them.
struct Screen {
    WizardScreen screen;
    std::vector<Piece> pieces;
};

// The screens, their texts as the user has always read them (spelling and blanks included).
const std::vector<Screen>& Screens() {
    // A function-local static, so the table is built once on first use (thread-safe under C++11)
    // and lives until exit. Returning a reference to it is therefore valid.
    static const std::vector<Screen> screens = {
        {WizardScreen::Introduction,
         {kBreak,
          {"This wizard will measure the characteristics of your "},
          {"system and automatically set up all of the "},
          {"critical parameters needed by Kestrava."}}},
        {WizardScreen::Star,
         {kBreak,
          {"1. Select a bright 3 to 5 magnitude star "},
          kBreak,
          {"     near the zenith"},
          kBreak,
          {"2. Center the target star on the CCD chip"},
          kBreak,
          {"3. Manually focus the CCD camera"},
          kBreak,
          kBreak,
          {"Click Next when ready."}}},
        {WizardScreen::System, {kBreak, {" You may select  a different system."}}},
        {WizardScreen::Windows,
         {{"The Wizard has placed the major "},
          kSoftware,
          {" windows on the screen.  You should see the following windows:"},
          kBreak,
          kBreak,
          {"1. "},
          kSoftware,
          kBreak,
          {"2. VCurve Sequence"},
          kBreak,
          {"3. Log  (easily resized by dragging edges)"},
          kBreak,
          kFourthLine,
          kBreak,
          {"Arrange the windows so that you can conveniently view all of them.  "},
          {"When completed, click Next."}}},
        {WizardScreen::Ready,
         {kBreak,
          {"You are now ready to automatically measure your system. "},
          {"The system parameters will be automatically saved to the selected "},
          {"system profile '"},
          kSystemName,
          {"'."},
          kBreak,
          kBreak,
          {"Press Next, sit back and enjoy the show!"}}},
        {WizardScreen::Success,
         {kBreak,
          {"Using the System Profile, you may activate "},
          {"deactivate, edit, delete data from your VCurve runs. "},
          {"The new 'best fit' results will be automatically used!"},
          kBreak,
          kBreak,
          {"Press Next to run an additonal VCurve or End to finish First Light Wizard"}}},
        {WizardScreen::Failure,
         {kBreak,
          {"Sorry, the VCurve Wizard was not able to completely characterize your system.  "
           "Look at the "},
          {"Running Log for information on what went wrong."},
          kBreak,
          kBreak,
          {"Click the button below if you would like to try again."}}},
        {WizardScreen::NoFocuser,
         {kBreak,
          {"Sorry, the VCurve Wizard can not run unless the focuser is connected."},
          {"Click the button below if you would like to try again after connecting to the "
           "ASCOM focuser."}}},
        {WizardScreen::MySystemWarning,
         {kBreak,
          {"          WARNING  WARNING  WARNING"},
          kBreak,
          kBreak,
          {"You have System Profile data stored in file MySystem.ini."},
          kBreak,
          kBreak,
          {"If you click Next, First Light Wizard will delete that data."},
          kBreak,
          kBreak,
          kBreak,
          {"Click Save below to save the data to a different ini file."}}},
        {WizardScreen::AgainWait,
         {kBreak, {"Please wait until move to initial focus position is completed"}}},
        {WizardScreen::VCurveSuccess,
         {kBreak,
          {"Using the System Profile, you may activate "},
          {"deactivate, edit, delete data from your VCurve runs. "},
          {"The new 'best fit' results will be automatically used!"},
          kBreak,
          kBreak,
          {"Press Next to finish"}}},
        {WizardScreen::VCurveAgainWait,
         {kBreak, {"Please wait until move to initial focus positon is completed"}}},
    };
    return screens;
}

}  // namespace

// Scans the whole table rather than stopping at the first match, so a screen listed twice would
// have both texts joined. Each screen is listed once. For example, Windows with imagingSoftware
// "X" begins "The Wizard has placed the major X windows on the screen."
QString WizardText(WizardScreen screen, const WizardTextValues& values) {
    QString text;
    for (const Screen& s : Screens()) {
        // Pieces of other screens are skipped.
        if (s.screen != screen) continue;
        for (const Piece& p : s.pieces) {
            switch (p.fill) {
                case Fill::None:
                    // Latin-1 maps each byte to one character, and every literal in the table is
                    // plain ASCII.
                    text += QString::fromLatin1(p.text);
                    break;
                case Fill::Software:
                    // An empty value adds nothing. With no software name, the Windows screen reads
                    // "placed the major  windows".
                    text += values.imagingSoftware;
                    break;
                // Callers give a single space when there is no fourth item, so the numbered line
                // still appears between its breaks.
                case Fill::FourthLine:
                    text += values.fourthLine;
                    break;
                case Fill::SystemName:
                    // With an empty name, the Ready screen ends "profile ''.".
                    text += values.systemName;
                    break;
            }
        }
    }
    // Empty when the screen has no entry in the table.
    return text;
}

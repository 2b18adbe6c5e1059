#pragma once
// The instructions both guided procedures show, one table of screens. A screen's text is its
// pieces joined with nothing between them; a line break is CR LF. Three pieces are filled in
// when the screen is shown: the imaging software's name, the fourth line of the windows
// screen and the chosen System's name.

#include <QString>

enum class WizardScreen {
    Introduction,     // step 0
    Star,             // step 1
    System,           // step 2
    Windows,          // step 3 (First Light only)
    Ready,            // step 4 (the V-curve wizard's step 3)
    Success,          // step 6 of First Light
    Failure,          // step 7 of First Light, step 6 of the V-curve wizard
    NoFocuser,        // step 8
    MySystemWarning,  // the warning on step 3
    AgainWait,        // First Light's "Again" wait
    VCurveSuccess,    // the V-curve wizard's step 5
    VCurveAgainWait,  // the V-curve wizard's "Again" wait (its own spelling)
};

// What the screens name.
struct WizardTextValues {
    QString imagingSoftware;  // strImagingSoftware
    QString fourthLine;       // "4. RoboFocus " or " "
    QString systemName;       // strWizardSystemName
};

QString WizardText(WizardScreen screen, const WizardTextValues& values = {});

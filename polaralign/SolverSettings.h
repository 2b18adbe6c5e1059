#pragma once
// The main window's "Plate Solve" settings: the solving method, the engine's catalog and its
// folder, the detection and matching fields (each stored as it changes), the image-link
// options, the engine probes and the "Test Path" command, which proves the catalog (or, with
// the engine edition that takes no image arrays, a whole solve of the test image).

#include <QString>
#include <cstdint>

#include "platform/vb/core/Array2D.h"

namespace vb {
class VbComboBox;
class VbTextBox;
}  // namespace vb

namespace brindlecourt {

class frmMain;

// The image link's choice of program (only the never-called SolvePlateImageLink reads it).
extern bool boolPlateSolveThroughCCDSoft;

// The test image in the image folder, which "Test Path" solves with the LE edition.
inline constexpr const char* kTestImageName = "BCT_Test_Image.fit";

// The engine's catalog names by number: 0 "GSC-1.1" ... 9 "NOMAD-Net"; 2 and any other
// number have none.
QString ppCatName(int16_t n);
// The catalog list: every named catalog, in number order, each with its number as ItemData.
void LoadComboCat(vb::VbComboBox& combo);
// Shows catalog n's name in the list's text.
void getCatName(vb::VbComboBox& control, int16_t n);
// Stores the folder field's text as catalog n's folder; the catalogs read over the Internet
// (8 and 9) always have the folder "Internet", which the field then shows.
void setCatpath(vb::VbTextBox& pathField, int16_t n);

// The engine of the edition that takes no image arrays (no path calls it).
bool PinPointLEIsInstalled();

// The catalog test: the stars of a 1 x 1 degree field at RA 0 h, Dec 0 on a blank image.
// Passes when the catalog answered with at least one star.
bool TestCatPath();
// The solve test of the LE edition: the test image solved at its header position.
bool TestCatPath_PPLE();

// Connects the tab's handlers and the main window's catalog hooks (the window's constructor
// calls it).
void ConnectSolverSettings(frmMain& window);

}  // namespace brindlecourt

#pragma once
// The camera-settings bracket: the user's settings of the camera program are saved before a
// series of the program's own exposures and written back after it. Nested brackets save
// once, at the outermost open, and restore once, at the first close; later closes do
// nothing. MaxIm 5 and later and CCDSoft are reached through their properties; MaxIm before
// 5 through the fields of its camera-control dialog.

#include <cstdint>

// The user's MaxIm settings while a bracket is open.
struct MaxImSettingsRecord {
    int16_t BinX = 0, BinY = 0;
    int16_t StartX = 0, StartY = 0;
    int16_t NumX = 0, NumY = 0;
    float ExposureMinutes = 0;  // 0 when read from MaxIm 5 or later
    float ExposureSeconds = 0;
    bool IsSaved = false;
    // Which labels the dialog of an older MaxIm shows ("Left"/"Top", or the "&" set).
    bool UsesLeftTopLabels = false;
    bool UsesAmpersandLabels = false;
};

// The user's CCDSoft settings while a bracket is open (Booleans as 0 or -1).
struct CCDSoftSettingsRecord {
    int16_t BinX = 0, BinY = 0;
    int16_t SubframeLeft = 0, SubframeTop = 0, SubframeRight = 0, SubframeBottom = 0;
    int16_t WidthInPixels = 0, HeightInPixels = 0;
    int16_t Subframe = 0, ToNewWindow = 0, ScreenShutter = 0, ImageReduction = 0;
    int16_t AutoSaveFileFormat = 0, Series = 0, Frame = 0, delay = 0;
    double ExposureTime = 0;
    int32_t AutoSaveOn = 0;
    bool IsSaved = false;
};

extern MaxImSettingsRecord SavedMaxImSettings;
extern CCDSoftSettingsRecord SavedCCDSoftSettings;

// Opens the bracket: reads the filter in use into intCameraFilter and saves the active
// program's settings (and prepares CCDSoft for the program's images). Errors of the
// filter's fallback reach the caller.
void GetImagingSoftwareSettings();
// Closes the bracket. An error of the MaxIm restore reaches the caller and leaves the
// record holding, so that a later close tries again.
void RestoreImagingSoftwareSettings();

void GetMaxImSettings();
void RestoreMaximSettings();
void GetCCDSoftSettings();
void RestoreCCDSoftSettings();

// Empty records (tests).
void ResetImagingSoftwareSettings();

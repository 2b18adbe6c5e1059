/*
 * Each setting is a constexpr SettingKey made of three string literals, so it can be copied by
 * value into other tables and handed to GetRegSetting, SaveRegSetting or GetMainSetting without
 * any lookup. The section field decides the reader: "Main" keys go through GetMainSetting and the
 * others through GetRegSetting. Defaults are text and are read back the way each caller reads the
 * value: as a stored number (with "." or ","), as True/False text, or as free text. A key's
 * default therefore has to be written in the form its reader expects.
 */
#pragma once
// Every setting of Brindlecourt's store: its section, its name and its default. A default
// that is the initial text of a main-window field is that text; where the default depends
// on the reader (image folder, camera program, telescope driver, window places) the
// constant holds the plain one and the reader passes its own.

namespace brindlecourt {

// The three section names; every SettingKey's section points at one of these literals.
inline constexpr const char* kSectionPolarAlign = "PolarAlign";
inline constexpr const char* kSectionSolve = "Solve";
inline constexpr const char* kSectionMain = "Main";

// One stored setting; the pointers refer to string literals, so a copy of the struct stays valid
// for the whole run.
struct SettingKey {
    const char* section;
    const char* name;
    // This text is given back when the section or the value is missing; an empty literal means
    // there is no default text.
    const char* defaultValue;
};

namespace keys {
// ---- "PolarAlign": the run, the exposures and the program's choices ----
inline constexpr SettingKey LogPath{kSectionPolarAlign, "LogPath", ""};
inline constexpr SettingKey ImagePath{kSectionPolarAlign, "ImagePath", ""};
inline constexpr SettingKey PlateSolveMethod{kSectionPolarAlign, "PlateSolveMethod", ""};
// Numeric settings keep their default as number text, which ReadStoredNumber parses when a caller
// reads the value as a number.
inline constexpr SettingKey DeltaRA{kSectionPolarAlign, "DeltaRA", "5"};
inline constexpr SettingKey DelayAfterSlew{kSectionPolarAlign, "DelayAfterSlew", "5"};
inline constexpr SettingKey ExposeContinuousEnable{kSectionPolarAlign, "ExposeContinuousEnable",
                                                   "0"};
inline constexpr SettingKey ContinuousExposeDelay{kSectionPolarAlign, "ContinuousExposeDelay", "0"};
inline constexpr SettingKey ContinuousExposeInterval{kSectionPolarAlign, "ContinuousExposeInterval",
                                                     "1"};
inline constexpr SettingKey PostExpDelay{kSectionPolarAlign, "PostExpDelay", "0"};
inline constexpr SettingKey CrossHairEnable{kSectionPolarAlign, "CrossHairEnable", "0"};
inline constexpr SettingKey CrossHairWidth{kSectionPolarAlign, "CrossHairWidth", "1"};
inline constexpr SettingKey UseCCDSoftSubFrame{kSectionPolarAlign, "UseCCDSoftSubFrame", "0"};
inline constexpr SettingKey SaveImages{kSectionPolarAlign, "SaveImages", "0"};
// This flag and the two on-top keys below are stored as True/False text, not as "0"/"1".
inline constexpr SettingKey PlateSolveThroughCCDSoft{kSectionPolarAlign, "PlateSolveThroughCCDSoft",
                                                     "True"};
inline constexpr SettingKey ImagingSoftware{kSectionPolarAlign, "ImagingSoftware", ""};
// SetMainOnTop reads this through a boolean text parse, and text that does not parse leaves the
// window not on top.
inline constexpr SettingKey frmMainOnTop{kSectionPolarAlign, "frmMainOnTop", "False"};
inline constexpr SettingKey frmLogOnTop{kSectionPolarAlign, "frmLogOnTop", "False"};
// Read as a number: zero gives the day busy colour and any other number the night colour; the
// options window writes it as its check box's value.
inline constexpr SettingKey GreenColors{kSectionPolarAlign, "GreenColors", "0"};
inline constexpr SettingKey EnableRestoreImagingSW{kSectionPolarAlign, "EnableRestoreImagingSW",
                                                   "0"};
inline constexpr SettingKey ImagingSWVersionCheck{kSectionPolarAlign, "ImagingSWVersionCheck", "1"};

// ---- "Solve": the plate solver and the pixel scale ----
inline constexpr SettingKey MinSize{kSectionSolve, "MinSize", "2"};
inline constexpr SettingKey MinBrt{kSectionSolve, "MinBrt", "200"};
// Decimal defaults use "." so they match what StoredNumberText writes.
inline constexpr SettingKey MinSig{kSectionSolve, "MinSig", "4.0"};
inline constexpr SettingKey Filter{kSectionSolve, "Filter", "0.0"};
inline constexpr SettingKey MaxSolveStars{kSectionSolve, "MaxSolveStars", "0"};
inline constexpr SettingKey ScaleH{kSectionSolve, "ScaleH", "3.0"};
inline constexpr SettingKey ScaleV{kSectionSolve, "ScaleV", "3.0"};
inline constexpr SettingKey MaxRes{kSectionSolve, "MaxRes", "0.0"};
inline constexpr SettingKey MinStars{kSectionSolve, "MinStars", "0"};
inline constexpr SettingKey CatExp{kSectionSolve, "CatExp", "30"};
inline constexpr SettingKey MaxMag{kSectionSolve, "MaxMag", "20.0"};
inline constexpr SettingKey CatPath{kSectionSolve, "CatPath", ""};
inline constexpr SettingKey ExposeInterval{kSectionSolve, "ExposeInterval", "10"};
inline constexpr SettingKey TheSkyScreenFOV{kSectionSolve, "TheSkyScreenFOV", ""};
inline constexpr SettingKey TheSkyImageScale{kSectionSolve, "TheSkyImageScale", "3.0"};
// The catalog number chooses the catalog's folder key: with 3, the folder is read under
// "ppCatPath3".
inline constexpr SettingKey ppCatalog{kSectionSolve, "ppCatalog", "3"};
// The folder of catalog n is "ppCatPath" followed by n (CatalogPathKeyName).
inline constexpr const char* kCatalogPathPrefix = "ppCatPath";
// The folder default for those per-catalog keys, which have no SettingKey entry and so no default
// in the table.
inline constexpr const char* kCatalogPathDefault = "C:\\";
inline constexpr SettingKey SpiralSearch{kSectionSolve, "SpiralSearch", "True"};
inline constexpr SettingKey CamBin{kSectionSolve, "CamBin", "3"};
inline constexpr SettingKey FocalLengthUnits{kSectionSolve, "FocalLengthUnits", "mm"};
inline constexpr SettingKey UnbinnedCCDScaleH{kSectionSolve, "UnbinnedCCDScaleH", "1.0"};
inline constexpr SettingKey UnbinnedCCDScaleV{kSectionSolve, "UnbinnedCCDScaleV", "1.0"};
inline constexpr SettingKey CameraPixelXSize{kSectionSolve, "CameraPixelXSize", ""};
inline constexpr SettingKey CameraPixelYSize{kSectionSolve, "CameraPixelYSize", ""};
inline constexpr SettingKey TelescopeFL{kSectionSolve, "TelescopeFL", ""};

// ---- "Main": window places, devices and the site (read through GetMainSetting) ----
inline constexpr SettingKey MainTop{kSectionMain, "MainTop", "0"};
// Top and left pairs like this one are read through StoredWindowPlace, so an empty value is filled
// with "0" before use.
inline constexpr SettingKey MainLeft{kSectionMain, "MainLeft", "0"};
// With an empty default, a missing value reads back as empty text, and a caller that needs a
// number has to handle that case.
inline constexpr SettingKey MainHeight{kSectionMain, "MainHeight", ""};
inline constexpr SettingKey MainScaleHeight{kSectionMain, "MainScaleHeight", ""};
inline constexpr SettingKey SlewEast{kSectionMain, "SlewEast", "True"};
// The telescope driver identifier used until the user chooses another.
inline constexpr SettingKey MyTelescopeID{kSectionMain, "MyTelescopeID", "ScopeSim.Telescope"};
inline constexpr SettingKey UseTelescopeSiteLocation{kSectionMain, "UseTelescopeSiteLocation", "1"};
inline constexpr SettingKey SiteLatitude{kSectionMain, "SiteLatitude", ""};
inline constexpr SettingKey SiteLongitude{kSectionMain, "SiteLongitude", ""};
inline constexpr SettingKey TelescopePollingRate{kSectionMain, "TelescopePollingRate", "2"};
inline constexpr SettingKey PopupTimer{kSectionMain, "PopupTimer", ""};
inline constexpr SettingKey PolarPlotTop{kSectionMain, "PolarPlotTop", "0"};
inline constexpr SettingKey PolarPlotLeft{kSectionMain, "PolarPlotLeft", "0"};
// Defaults from the work area and the window's size: the reader passes them.
inline constexpr SettingKey TelescopeTop{kSectionMain, "TelescopeTop", ""};
inline constexpr SettingKey TelescopeLeft{kSectionMain, "TelescopeLeft", ""};
inline constexpr SettingKey PopupMsgTop{kSectionMain, "PopupMsgTop", "0"};
inline constexpr SettingKey PopupMsgLeft{kSectionMain, "PopupMsgLeft", "0"};
inline constexpr SettingKey LogTop{kSectionMain, "LogTop", "0"};
inline constexpr SettingKey LogLeft{kSectionMain, "LogLeft", "0"};
// The log window's inner height and width at design size, twips.
inline constexpr SettingKey LogHeight{kSectionMain, "LogHeight", "6375"};
// Kept in twips like the window places, so these values share the units of the keys above.
inline constexpr SettingKey LogWidth{kSectionMain, "LogWidth", "5685"};
inline constexpr SettingKey frmUserInputTop{kSectionMain, "frmUserInputTop", "0"};
inline constexpr SettingKey frmUserInputLeft{kSectionMain, "frmUserInputLeft", "0"};
}  // namespace keys

}  // namespace brindlecourt

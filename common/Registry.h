#pragma once
// Program settings and registry reads (module Registry).
//
// Program settings are named text values in the profile store entry of the program's own
// driver identifier. GetProfileValue stores the caller's default when a value is absent or
// empty, so a setting comes into existence at its first read. While there is no profile
// object (before the main window's load, or without the platform) every read gives "" and
// every write does nothing.
//
// GetRegString reads a string value of the registry after opening the program's own root
// key; GetRegSetting (Kestrava's) one below the camera program's key.

#include <QString>
#include <functional>
#include <memory>

#include "platform/ascom/Profile.h"
#include "platform/win/RegistryStore.h"

// The driver identifier whose profile entry holds the program settings.
inline constexpr const char* kProgramDriverId = "Kestrava.Focuser";
// The camera program's key below HKEY_CURRENT_USER.
inline constexpr const char* kMaxImRootKeyPath = "Software\\Diffraction Limited\\MaxIm CCD";
// Registry values are read into a buffer of this many bytes; a longer value counts as absent.
inline constexpr uint32_t kRegValueBufferBytes = 1023;

// The profile object; made by the main window's load, released at shut-down.
extern std::shared_ptr<ascom::IProfile> objProfile;
// The open camera-program key; 0 until the first registry read of the run.
extern win::HKEY lngMaxImRootKey;

QString GetProfileValue(const QString& name, const QString& defaultValue);
void SaveProfileValue(const QString& name, const QString& value);

// The focuser link's switch: the RoboFocus focuser is driven through MaxIm's focuser driver
// (setting "UseMaxImRoboFocusDriver", default "False"; any value but "False" in any letter
// case counts, and is stored as "True").
bool UsesMaxImRoboFocusDriver();

QString GetRegSetting(const QString& section, const QString& key, const QString& defaultValue);
// root: an open key or a predefined root; section: a subkey path below it ("" for root
// itself); key: the value name ("" for the key's default value).
QString GetRegString(win::HKEY root, const QString& section, const QString& key,
                     const QString& defaultValue);
// The program's own root-key opener, which every GetRegString call runs first; Kestrava's is
// OpenMaxImRootKey (the default), Brindlecourt installs its own at start. nullptr puts the
// default back.
void SetRootKeyOpener(std::function<void()> opener);

// Opens or creates the camera program's key once. When it can be neither opened nor
// created, that is logged and shown once, and reads go on returning their defaults.
void OpenMaxImRootKey();

// Back to the state at program start (tests).
void ResetRegistryModule();

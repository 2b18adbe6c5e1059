#pragma once
// Brindlecourt's settings store (module Registry): text values below its own key of the
// current user's registry, in the sections "PolarAlign", "Solve" and "Main".
//
// - GetRegSetting returns the stored text, or the default when the section or the value is
//   missing (nothing is stored); an existing empty value reads as "". Section "Main" is read
//   through GetMainSetting, which stores the default first when the value is empty.
// - Values are written as REG_SZ. A write the store refuses keeps the value in memory for
//   the rest of the run, so the program goes on with what the user set; the store reports
//   its trouble once (log and pop-up, installed with the program's services).
// - A root key that cannot be opened or created ends the program after saying so.
// - Numbers the program writes itself use "." (StoredNumberText); stored numbers are read
//   accepting "." or "," (ReadStoredNumber).

#include <QString>

#include "platform/win/RegistryStore.h"
#include "polaralign/SettingKeys.h"

namespace brindlecourt {

inline constexpr const char* kRootKeyPath = "Software\\Tolan Veska\\Brindlecourt";
// Access of the root key: query value, set value, create subkey, write DAC.
inline constexpr uint32_t kRootKeyAccess = 0x40013;

// The open root key; 0 until the first access of the run.
extern win::HKEY hRootKey;

void OpenRootKey();
QString GetRegSetting(const QString& section, const QString& key, const QString& defaultValue);
void SaveRegSetting(const QString& section, const QString& key, const QString& value);
void RegWriteString(win::HKEY root, const QString& section, const QString& key,
                    const QString& value);
QString GetMainSetting(const QString& key, const QString& defaultValue);
void SaveMainSetting(const QString& key, const QString& value);
void SaveMainSetting(const QString& key, double value);
void SaveMainSetting(const QString& key, bool value);
void SaveMainSetting(const QString& key, const char* value);

// The same through the key table (the key's own default, or the one given).
QString GetRegSetting(const SettingKey& key);
QString GetRegSetting(const SettingKey& key, const QString& defaultValue);
void SaveRegSetting(const SettingKey& key, const QString& value);
QString GetMainSetting(const SettingKey& key);
QString GetMainSetting(const SettingKey& key, const QString& defaultValue);
// "ppCatPath" followed by the catalog number.
QString CatalogPathKeyName(int catalog);

// A number as the program stores it: plain text with "." as decimal point.
QString StoredNumberText(double value);
// A stored number, written with "." or ","; false when the text is not a number.
bool ReadStoredNumber(const QString& text, double& value);
// A window's stored top or left (section "Main", twips; the key's default is stored when the
// value is empty); 0 when the value is not a number of the range of a Long.
int32_t StoredWindowPlace(const SettingKey& key);

// Back to the state at program start (tests): the root key closed, nothing in memory.
void ResetRegistry();

}  // namespace brindlecourt

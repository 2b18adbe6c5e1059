/*
 * Reads and writes the program's settings under one root key of the current user's registry, which
 * is opened on first use. Every read and write calls OpenRootKey first. If the key cannot be
 * created, a message is shown and the process ends. A failed write under the root is kept in an
 * in-memory map, and reads check that map before the registry, so the run sees the value it tried
 * to store. A later successful write removes the entry. Main-section reads store the default on
 * first use, and numbers are stored with '.' whatever the locale.
 */
#include "polaralign/Registry.h"

#include <QMap>

#include "common/Registry.h"
#include "common/modSystemFile.h"
#include "platform/vb/Dialogs.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/vb/core/VbMath.h"
#include "polaralign/ProgramState.h"

namespace brindlecourt {

// 0 means not yet opened; OpenRootKey leaves it at 0 when the key cannot be created.
win::HKEY hRootKey = 0;

namespace {
// Access of a section opened for writing (KEY_WRITE).
constexpr uint32_t kSectionWriteAccess = 0x20006;

// Values the store refused to take, by lower-case "section\key": they are what the program
// reads for the rest of the run.
QMap<QString, QString>& Unsaved() {
    // Keyed in lower case, so "Main\CamBin" and "main\cambin" name the same entry.
    static QMap<QString, QString> values;
    return values;
}
QString UnsavedName(const QString& section, const QString& key) {
    return section.toLower() + "\\" + key.toLower();
}

std::string Text8(const QString& s) {
    return s.toLocal8Bit().toStdString();
}
}  // namespace

void OpenRootKey() {
    // Once open, the key is reused until ResetRegistry.
    if (hRootKey != 0) return;
    win::HKEY key = 0;
    const long rc = win::RegCreateKeyEx(win::HKEY_CURRENT_USER, kRootKeyPath, kRootKeyAccess, &key);
    if (rc == win::ERROR_SUCCESS) {
        hRootKey = key;
        return;
    }
    // Without its own key the program has nowhere to keep anything: it says so and ends.
    vb::MsgBox("Failed to open/create root registry key (" + QString::number(rc) + ")",
               vb::vbCritical | vb::vbOKCancel);
    // When a test handler returns, hRootKey stays 0 and later reads give their defaults or any
    // values from the map.
    EndProgramAtOnce(1);
}

QString GetRegSetting(const QString& section, const QString& key, const QString& defaultValue) {
    OpenRootKey();
    // A value kept from a failed write takes priority over the registry.
    const auto unsaved = Unsaved().constFind(UnsavedName(section, key));
    if (unsaved != Unsaved().constEnd()) return *unsaved;
    if (hRootKey == 0) return defaultValue;
    return GetRegString(hRootKey, section, key, defaultValue);
}

void SaveRegSetting(const QString& section, const QString& key, const QString& value) {
    OpenRootKey();
    RegWriteString(hRootKey, section, key, value);
}

void RegWriteString(win::HKEY root, const QString& section, const QString& key,
                    const QString& value) {
    OpenRootKey();
    long rc = win::ERROR_INVALID_HANDLE;
    if (root != 0) {
        win::HKEY target = root;
        // An empty section writes straight under root; any other section is created or opened for
        // writing.
        rc = section.isEmpty()
                 ? win::ERROR_SUCCESS
                 : win::RegCreateKeyEx(root, Text8(section), kSectionWriteAccess, &target);
        if (rc == win::ERROR_SUCCESS) {
            std::string data = Text8(value);
            // The REG_SZ data includes its terminating zero.
            data.push_back('\0');
            rc = win::RegSetValueEx(target, Text8(key), win::REG_SZ, data);
            // Only a key opened here is closed; the root stays open.
            if (target != root) win::RegCloseKey(target);
        }
    }
    // The store reports its own trouble once; the program keeps the value for this run.
    if (root != hRootKey) return;
    if (rc == win::ERROR_SUCCESS)
        Unsaved().remove(UnsavedName(section, key));
    else
        Unsaved()[UnsavedName(section, key)] = value;
}

QString GetMainSetting(const QString& key, const QString& defaultValue) {
    QString v = brindlecourt::GetRegSetting(kSectionMain, key, "");
    // An empty value counts as missing. The default is stored and read back, so a default that
    // could not be saved comes from the map.
    if (v.isEmpty()) {
        SaveRegSetting(kSectionMain, key, defaultValue);
        v = brindlecourt::GetRegSetting(kSectionMain, key, "");
    }
    return v;
}

void SaveMainSetting(const QString& key, const QString& value) {
    SaveRegSetting(kSectionMain, key, value);
}
void SaveMainSetting(const QString& key, const char* value) {
    SaveMainSetting(key, QString(value));
}
void SaveMainSetting(const QString& key, double value) {
    SaveMainSetting(key, StoredNumberText(value));
}
void SaveMainSetting(const QString& key, bool value) {
    SaveMainSetting(key, QString(value ? "True" : "False"));
}

QString GetRegSetting(const SettingKey& key) {
    return brindlecourt::GetRegSetting(QString(key.section), key.name, key.defaultValue);
}
QString GetRegSetting(const SettingKey& key, const QString& defaultValue) {
    return brindlecourt::GetRegSetting(QString(key.section), key.name, defaultValue);
}
void SaveRegSetting(const SettingKey& key, const QString& value) {
    SaveRegSetting(key.section, key.name, value);
}
QString GetMainSetting(const SettingKey& key) {
    return GetMainSetting(key.name, key.defaultValue);
}
QString GetMainSetting(const SettingKey& key, const QString& defaultValue) {
    return GetMainSetting(key.name, defaultValue);
}
QString CatalogPathKeyName(int catalog) {
    return keys::kCatalogPathPrefix + QString::number(catalog);
}

QString StoredNumberText(double value) {
    QString text = QString::fromStdString(vb::NumberText(value));
    const char separator = vb::FormatDecimalSeparator();
    // A locale with a comma turns "1,5" into "1.5", so the stored text reads the same in any
    // locale.
    if (separator != '.') text.replace(QChar(separator), QChar('.'));
    return text;
}

bool ReadStoredNumber(const QString& text, double& value) {
    return SystemFileNumber(text, value);
}

int32_t StoredWindowPlace(const SettingKey& key) {
    double v = 0;
    // Text that is no number gives 0.
    if (!ReadStoredNumber(GetMainSetting(key).trimmed(), v)) return 0;
    try {
        // A number CLng cannot hold raises, and the place becomes 0.
        return vb::CLng(v);
    } catch (const vb::VbError&) {
        return 0;
    }
}

void ResetRegistry() {
    // The key is closed and the map emptied, so the next access opens the key again.
    if (hRootKey != 0) win::RegCloseKey(hRootKey);
    hRootKey = 0;
    Unsaved().clear();
}

}  // namespace brindlecourt

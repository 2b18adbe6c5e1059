#include "common/Registry.h"

#include "common/ProgramServices.h"

std::shared_ptr<ascom::IProfile> objProfile;
win::HKEY lngMaxImRootKey = 0;

namespace {
bool g_rootKeyFailureReported = false;
std::function<void()> g_rootKeyOpener;

// RegCreateKeyEx access of the camera program's key: query value, set value, notify, write DAC.
constexpr uint32_t kMaxImRootKeyAccess = 0x40013;
// RegOpenKeyEx access of a section: standard read rights, query value, enumerate subkeys.
constexpr uint32_t kSectionReadAccess = 0x20009;

std::string Text8(const QString& s) {
    return s.toLocal8Bit().toStdString();
}
QString FromText8(const std::string& s) {
    return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size()));
}
}  // namespace

QString GetProfileValue(const QString& name, const QString& defaultValue) {
    if (!objProfile) return {};
    try {
        const QString value =
            QString::fromStdString(objProfile->GetValue(kProgramDriverId, name.toStdString()));
        if (!value.isEmpty()) return value;
    } catch (const vb::VbError&) {
        return {};  // failures are silent
    }
    // A missing value takes the default, which is stored for the next reads. The read gets it
    // whether or not the store keeps it (a store that refuses writes keeps nothing).
    try {
        objProfile->WriteValue(kProgramDriverId, name.toStdString(), defaultValue.toStdString());
    } catch (const vb::VbError&) {
    }
    return defaultValue;
}

void SaveProfileValue(const QString& name, const QString& value) {
    try {
        if (objProfile)
            objProfile->WriteValue(kProgramDriverId, name.toStdString(), value.toStdString());
    } catch (const vb::VbError&) {
        // Failures are silent: the setting keeps its old value.
    }
}

void OpenMaxImRootKey() {
    if (lngMaxImRootKey != 0) return;
    win::HKEY key = 0;
    const long rc =
        win::RegCreateKeyEx(win::HKEY_CURRENT_USER, kMaxImRootKeyPath, kMaxImRootKeyAccess, &key);
    if (rc == win::ERROR_SUCCESS) {
        lngMaxImRootKey = key;
        return;
    }
    // Reported once; the camera link then works with the defaults of its registry reads.
    if (g_rootKeyFailureReported) return;
    g_rootKeyFailureReported = true;
    const QString text = "Failed to open/create root registry key (" + QString::number(rc) + ")";
    Services().AddToLog(text);
    Services().ShowPopupMessage(text, 10);
}

void SetRootKeyOpener(std::function<void()> opener) {
    g_rootKeyOpener = std::move(opener);
}

QString GetRegString(win::HKEY root, const QString& section, const QString& key,
                     const QString& defaultValue) {
    if (g_rootKeyOpener)
        g_rootKeyOpener();
    else
        OpenMaxImRootKey();
    QString result = defaultValue;
    uint32_t type = win::REG_NONE;
    win::HKEY from = root;
    if (!section.isEmpty() &&
        win::RegOpenKeyEx(root, Text8(section), kSectionReadAccess, &from) != win::ERROR_SUCCESS)
        return defaultValue;
    std::string data;
    uint32_t size = kRegValueBufferBytes;
    if (win::RegQueryValueEx(from, Text8(key), &type, &data, &size) == win::ERROR_SUCCESS) {
        if (!data.empty() && data.back() == '\0') data.pop_back();
        result = FromText8(data);
    } else {
        type = win::REG_NONE;
    }
    if (from != root) win::RegCloseKey(from);
    if (type == win::REG_EXPAND_SZ)
        result =
            FromText8(win::ExpandEnvironmentStrings(Text8(result)).substr(0, kRegValueBufferBytes));
    return result;
}

bool UsesMaxImRoboFocusDriver() {
    if (Services().GetProfileValue("UseMaxImRoboFocusDriver", "False").toUpper() == "FALSE")
        return false;
    Services().SaveProfileValue("UseMaxImRoboFocusDriver", "True");
    return true;
}

QString GetRegSetting(const QString& section, const QString& key, const QString& defaultValue) {
    OpenMaxImRootKey();
    if (lngMaxImRootKey == 0) return defaultValue;
    return GetRegString(lngMaxImRootKey, section, key, defaultValue);
}

void ResetRegistryModule() {
    objProfile.reset();
    if (lngMaxImRootKey != 0) win::RegCloseKey(lngMaxImRootKey);
    lngMaxImRootKey = 0;
    g_rootKeyFailureReported = false;
}

// Brindlecourt's settings store: reads with and without a stored default, what a read
// leaves behind, long and expandable values, letter case, and a store that refuses writes.

#include <QDir>
#include <QFile>
#include <cstdlib>

#include "common/modUtility.h"
#include "platform/vb/FormInstance.h"
#include "platform/vb/core/VbFormat.h"
#include "platform/win/StoreFile.h"
#include "polaralign/frmPopupMsg.h"
#include "tests/polaralign/BrindlecourtFixture.h"

using namespace brindlecourt;

namespace {

// Used by the helpers below to read and write the store directly, going around GetRegSetting and
// SaveRegSetting.
const std::string kRoot = kRootKeyPath;

// Opens the key for reading only and closes it again at once, so the check leaves no handle open.
bool KeyExists(const std::string& path) {
    win::HKEY key = 0;
    if (win::RegOpenKeyEx(win::HKEY_CURRENT_USER, path, win::KEY_READ, &key) != win::ERROR_SUCCESS)
        return false;
    win::RegCloseKey(key);
    return true;
}

// The raw bytes and type stored under the program's key, or type REG_NONE when absent.
std::pair<uint32_t, std::string> Stored(const std::string& section, const std::string& name) {
    // The type is REG_NONE both when the section key cannot be opened and when the value query
    // fails, so a missing section and a missing value look the same. At most 4096 bytes are asked
    // for.
    win::HKEY key = 0;
    uint32_t type = win::REG_NONE;
    std::string data;
    if (win::RegOpenKeyEx(win::HKEY_CURRENT_USER, kRoot + "\\" + section, win::KEY_READ, &key) !=
        win::ERROR_SUCCESS)
        return {type, data};
    uint32_t size = 4096;
    if (win::RegQueryValueEx(key, name, &type, &data, &size) != win::ERROR_SUCCESS)
        type = win::REG_NONE;
    win::RegCloseKey(key);
    return {type, data};
}

// Writes straight into the store with the given type, REG_SZ unless stated. A failing ASSERT_EQ
// here returns from Put only, but the failure is still recorded on the test.
void Put(const std::string& section, const std::string& name, const std::string& value,
         uint32_t type = win::REG_SZ) {
    ASSERT_EQ(win::RegSetString(win::HKEY_CURRENT_USER, kRoot + "\\" + section, name, value, type),
              win::ERROR_SUCCESS);
}

class BcStore : public bctest::BrindlecourtTest {};

}  // namespace

// In PolarAlign and Solve, an empty value reads as empty, and a missing value reads as the default
// without writing anything. In Main, an empty or missing value reads as the default, and that
// default is written back. A stored "7" reads unchanged in every section.
TEST_F(BcStore, AnEmptyValueReadsEmptyExceptInMainWhichStoresTheDefault) {
    struct Case {
        const char* section;
        const char* stored;  // nullptr: no value at all
        const char* want;
        const char* storedAfter;  // nullptr: still no value
    };
    const Case cases[] = {
        {"PolarAlign", "", "", ""},          {"Solve", "", "", ""},
        {"Main", "", "dflt", "dflt"},        {"PolarAlign", nullptr, "dflt", nullptr},
        {"Solve", nullptr, "dflt", nullptr}, {"Main", nullptr, "dflt", "dflt"},
        {"PolarAlign", "7", "7", "7"},       {"Main", "7", "7", "7"},
    };
    // Every case gets its own value name, Key0 to Key7, so no case sees a value written by an
    // earlier one.
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "Key" + std::to_string(n++);
        if (c.stored) Put(c.section, name, c.stored);
        const QString got = QString(c.section) == "Main"
                                ? GetMainSetting(QString::fromStdString(name), "dflt")
                                : GetRegSetting(c.section, QString::fromStdString(name), "dflt");
        EXPECT_EQ(got, c.want) << c.section << " " << name;
        const auto [type, data] = Stored(c.section, name);
        if (c.storedAfter) {
            EXPECT_EQ(type, win::REG_SZ) << name;
            // REG_SZ data carries its terminating zero, so "dflt" is stored as five bytes.
            EXPECT_EQ(data, std::string(c.storedAfter) + '\0') << name;
        } else {
            EXPECT_EQ(type, win::REG_NONE) << name << " was stored by a read";
        }
    }
    // An empty default of "Main" stores an empty value: the terminating zero only.
    EXPECT_EQ(GetMainSetting("SiteLatitude", ""), "");
    EXPECT_EQ(Stored("Main", "SiteLatitude"), std::make_pair(win::REG_SZ, std::string(1, '\0')));
}

// No root key exists before the first read. Reading two defaults (DeltaRA "5" and CamBin "3")
// creates the root key and sets hRootKey. It creates no PolarAlign or Solve section, so defaults
// are returned without being stored there.
TEST_F(BcStore, AReadCreatesTheRootKeyButNoSection) {
    ASSERT_FALSE(KeyExists(kRoot));
    EXPECT_EQ(GetRegSetting(keys::DeltaRA), "5");
    EXPECT_EQ(GetRegSetting(keys::CamBin), "3");
    EXPECT_TRUE(KeyExists(kRoot));
    EXPECT_NE(hRootKey, 0u);
    EXPECT_FALSE(KeyExists(kRoot + "\\PolarAlign"));
    EXPECT_FALSE(KeyExists(kRoot + "\\Solve"));

    // The shared registry reads open the program's own key first, too.
    ResetRegistry();
    win::RegDeleteTree(win::HKEY_CURRENT_USER, kRoot);
    EXPECT_EQ(GetLocalServerPath("No.Such.Program"), "");
    EXPECT_TRUE(KeyExists(kRoot));
    EXPECT_FALSE(KeyExists("Software\\Diffraction Limited\\MaxIm CCD"));
}

// A stored value of 1022 characters reads back whole, while one of 1023 characters is not returned
// and the read gives the default "absent".
TEST_F(BcStore, LongExpandableAndDifferentlySpelledValues) {
    Put("Solve", "Fits", std::string(1022, 'x'));
    Put("Solve", "TooLong", std::string(1023, 'x'));
    EXPECT_EQ(GetRegSetting("Solve", "Fits", "absent").size(), 1022);
    EXPECT_EQ(GetRegSetting("Solve", "TooLong", "absent"), "absent");

    // For a REG_EXPAND_SZ value, %BC_TEST_FOLDER% is replaced from the environment when read,
    // giving "/srv/images/night".
    setenv("BC_TEST_FOLDER", "/srv/images", 1);
    Put("PolarAlign", "ImagePath", "%BC_TEST_FOLDER%/night", win::REG_EXPAND_SZ);
    EXPECT_EQ(GetRegSetting(keys::ImagePath), "/srv/images/night");

    struct Case {
        const char* section;
        const char* key;
    };
    // Section and value names are matched without regard to case. Saving under upper-case names
    // overwrites the same value, so DeltaRA then reads "15".
    SaveRegSetting("PolarAlign", "DeltaRA", "12");
    for (const Case& c : {Case{"polaralign", "deltara"}, Case{"POLARALIGN", "DELTARA"},
                          Case{"PolarAlign", "deltaRA"}})
        EXPECT_EQ(GetRegSetting(c.section, c.key, "?"), "12") << c.section << " " << c.key;
    SaveRegSetting("POLARALIGN", "DELTARA", "15");
    EXPECT_EQ(GetRegSetting(keys::DeltaRA), "15");  // the same value, not a second one
}

// With a comma set as the decimal separator, 48.25 is still stored as "48.25", and false is stored
// as "False". ReadStoredNumber accepts a point or a comma and blanks around " -3 ". It rejects an
// empty text and trailing junk such as "4x".
TEST_F(BcStore, NumbersAreWrittenWithAPointAndReadWithEitherSeparator) {
    vb::SetFormatDecimalSeparator(',');
    SaveMainSetting("SiteLatitude", 48.25);
    SaveMainSetting("UseTelescopeSiteLocation", false);
    vb::SetFormatDecimalSeparator('.');
    EXPECT_EQ(GetMainSetting(keys::SiteLatitude), "48.25");
    EXPECT_EQ(GetMainSetting(keys::UseTelescopeSiteLocation), "False");

    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    for (const Case& c : {Case{"48.25", true, 48.25}, Case{"48,25", true, 48.25},
                          Case{" -3 ", true, -3}, Case{"", false, 0}, Case{"4x", false, 0}}) {
        // The value is compared only when the read succeeds; after a failed read nothing is
        // asserted about v.
        double v = 0;
        EXPECT_EQ(ReadStoredNumber(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
}

// The first read opens the root key while the folder is still writable. After that,
// XDG_CONFIG_HOME points below a plain file, so every save fails. Saved values still hold for the
// run: DeltaRA reads "9" and SlewEast reads "False". Unstored names still give their defaults, and
// endCodes stays empty. The two failed saves log exactly one "Could not write" line, and the same
// text appears in the pop-up.
TEST_F(BcStore, AStoreThatRefusesWritesIsReportedOnceAndTheValuesStayForTheRun) {
    EXPECT_EQ(GetRegSetting(keys::DeltaRA), "5");  // the root key is open
    // From now on the configuration folder lies below a plain file: nothing can be written.
    const QString blocker = win::PlatformConfigFolder() + "-blocker";
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    setenv("XDG_CONFIG_HOME", (blocker + "/config").toLocal8Bit().constData(), 1);

    SaveRegSetting(keys::DeltaRA, "9");
    SaveMainSetting("SlewEast", false);
    EXPECT_EQ(GetMainSetting(keys::MyTelescopeID), "ScopeSim.Telescope");
    EXPECT_EQ(GetRegSetting(keys::DeltaRA), "9");
    EXPECT_EQ(GetMainSetting(keys::SlewEast), "False");
    EXPECT_EQ(GetMainSetting("NeverStored", "dflt"), "dflt");
    EXPECT_TRUE(endCodes.empty()) << "the program must go on";

    const QStringList reports = LogMessages().filter("Could not write");
    EXPECT_EQ(reports.size(), 1) << LogMessages().join("\n").toStdString();
    EXPECT_TRUE(IsFormLoaded("frmPopupMsg"));
    EXPECT_TRUE(vb::Form<frmPopupMsg>().txtMsg->Text().startsWith("Could not write"));
}

// A registry.json that is not valid JSON reads as defaults (DelayAfterSlew "5"). A save followed
// by a read then gives "8". Exactly one "is damaged" message is logged, and the program is not
// ended.
TEST_F(BcStore, ADamagedStoreFileIsReportedAndTheProgramStartsFromDefaults) {
    QDir().mkpath(win::PlatformConfigFolder());
    QFile f(win::PlatformConfigFolder() + "/registry.json");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{ not json");
    f.close();

    EXPECT_EQ(GetRegSetting(keys::DelayAfterSlew), "5");
    SaveRegSetting(keys::DelayAfterSlew, "8");
    EXPECT_EQ(GetRegSetting(keys::DelayAfterSlew), "8");
    EXPECT_EQ(LogMessages().filter("is damaged").size(), 1);
    EXPECT_TRUE(endCodes.empty());
}

// Here no read has opened the root key before the config folder is blocked, so the first
// GetRegSetting cannot create it. That read records an end code. The first dialog shown is
// vbCritical with OK/Cancel, and its prompt holds the ERROR_WRITE_FAULT number.
TEST_F(BcStore, ARootKeyThatCannotBeCreatedEndsTheProgramSayingSo) {
    const QString blocker = win::PlatformConfigFolder() + "-blocker";
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    setenv("XDG_CONFIG_HOME", (blocker + "/config").toLocal8Bit().constData(), 1);

    GetRegSetting(keys::DeltaRA);
    ASSERT_FALSE(endCodes.empty());
    ASSERT_FALSE(vb::DialogScript::Shown().empty());
    const vb::ShownDialog& box = vb::DialogScript::Shown().front();
    EXPECT_EQ(box.prompt, "Failed to open/create root registry key (" +
                              QString::number(win::ERROR_WRITE_FAULT) + ")");
    EXPECT_EQ(box.buttons, vb::vbCritical | vb::vbOKCancel);
}

// The star search with dim-star detection switched off: the setting is "0" while the search
// runs and the one found before afterwards, whatever the search did.

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/modUtility.h"
#include "tests/support/TestFiles.h"
#include "vcurve/frmVCurve.h"

// Each case writes a fresh ini into its own temporary directory and runs WithDimStarDetectionOff
// with a lambda that records the setting as the wrapped call sees it, so no case sees another's
// file.
TEST(DimStarSearch, SettingOffDuringTheSearchAndKeptAfter) {
    struct Case {
        std::string name;
        QByteArray config;  // the [Config] lines before
        bool searchRaises;
        QString after;
    };
    const std::vector<Case> cases = {
        {"absent: off for the search, \"1\" after", "", false, "1"},
        {"on", "DimStarDetectionEnable=1\r\n", false, "1"},
        {"off stays off", "DimStarDetectionEnable=0\r\n", false, "0"},
        {"a search that raises still puts the setting back", "DimStarDetectionEnable=1\r\n", true,
         "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        // Assigning the global points both iniGetData and the code under test at this case's file.
        strSystemIniFile = home.path() + "/MySystem.ini";
        kvtest::WriteBytes(strSystemIniFile, "[Config]\r\n" + c.config + "[User]\r\n");
        QString during;
        auto search = [&] {
            // The default "x" would show up if the key were missing, so reading "0" proves the key
            // was written before the search ran.
            during = iniGetData("Config", "DimStarDetectionEnable", "x", strSystemIniFile);
            if (c.searchRaises) throw std::runtime_error("search failed");
        };
        if (c.searchRaises) {
            // EXPECT_THROW also checks that the exception leaves WithDimStarDetectionOff instead
            // of being swallowed, while the checks below show the setting was still restored.
            EXPECT_THROW(WithDimStarDetectionOff(search), std::runtime_error);
        } else {
            WithDimStarDetectionOff(search);
        }
        EXPECT_EQ(during, "0");
        // In the absent case the key is expected to read "1" afterwards, not to be missing again.
        EXPECT_EQ(iniGetData("Config", "DimStarDetectionEnable", "x", strSystemIniFile), c.after);
    }
}

// Test main of the Qt-free libraries.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/FreshCases.h"
#include "tests/support/TestEnvironment.h"

// The user folders are isolated before gtest parses its arguments. The same root is then emptied
// before each case.
int main(int argc, char** argv) {
    const std::string folders = kvtest::IsolateUserFolders();
    ::testing::InitGoogleTest(&argc, argv);
    kvtest::StartEachCaseAfresh(folders);
    const int result = RUN_ALL_TESTS();
    // Only a run where every case passed removes the folders; a failing run keeps them.
    if (result == 0) kvtest::RemoveUserFolders(folders);
    return result;
}

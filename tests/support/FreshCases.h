#pragma once
// Each case of a test program starts as it would in a process of its own, whether the
// program runs one case or all of them: a listener that empties the user folders
// (kvtest::FreshUserFolders) before every case, and does what else the program's main asks
// (the GUI tests put the virtual clock back at its start).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "tests/support/TestEnvironment.h"

namespace kvtest {

class FreshStartForEachCase : public ::testing::EmptyTestEventListener {
  public:
    FreshStartForEachCase(std::string root, std::function<void()> alsoBeforeEachCase)
        : root_(std::move(root)), also_(std::move(alsoBeforeEachCase)) {}
    void OnTestStart(const ::testing::TestInfo&) override {
        FreshUserFolders(root_);
        if (also_) also_();
    }

  private:
    std::string root_;
    std::function<void()> also_;
};

// Installs the listener on the program's test run (which then owns it).
inline void StartEachCaseAfresh(const std::string& root,
                                std::function<void()> alsoBeforeEachCase = nullptr) {
    ::testing::UnitTest::GetInstance()->listeners().Append(
        new FreshStartForEachCase(root, std::move(alsoBeforeEachCase)));
}

}  // namespace kvtest

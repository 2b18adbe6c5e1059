#pragma once
// The fixture of tests that start Kestrava as a user would, on the simulated observatory:
// the program's services, the platform's components and the simulated ones registered
// afresh, dialogs scripted; afterwards every window unloaded and the link, log and
// settings modules reset. Stored settings are written as a previous run left them.

#include <gtest/gtest.h>

#include <QString>
#include <functional>

#include "app/KestravaServices.h"

namespace kvtest {

class KestravaStart : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A setting as a previous run of the program left it.
    static void Stored(const char* name, const QString& value);
    // A user who ran the program before with the simulated focuser and MaxIm.
    static void ReturningUser();
    // Runs fn after the given virtual seconds.
    static void At(double seconds, std::function<void()> fn);

    KestravaServices services;

  private:
    // The program's end of its own process, put back after the case: while a case runs, an
    // end fails it instead of ending the test program as a pass.
    std::function<void()> endProcess_;
};

}  // namespace kvtest

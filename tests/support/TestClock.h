#pragma once
// The virtual clock of the tests with windows: every test process starts it at one local
// date and time, so that a case run alone sees the same sky whenever it runs.

namespace kvtest {

// Puts the clock's date and time at that start; its milliseconds go on from where they
// are, so what is pending keeps its order. A fixture whose cases depend on the time of night
// calls it before each case, which then sees what it sees alone in its own process.
void StartTestClock();

}  // namespace kvtest

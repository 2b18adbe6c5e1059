#pragma once
// The virtual clock of the tests with windows: every test process starts it at one local
// date and time, so that a case run alone sees the same sky whenever it runs.

namespace kvtest {

// Puts the clock's date and time at that start; its milliseconds go on from where they
// are, so what is pending keeps its order. A fixture whose cases depend on the time of night
// calls it before each case, which then sees what it sees alone in its own process.
void StartTestClock();

// The length of a wait on the program's clock, in whole milliseconds, from a reading of
// vb::Clock::NowMs() to a later one (MsBetween) or to now (MsSince). The clock counts its
// milliseconds in a double that goes on from case to case and from wherever the real clock
// stood when the virtual one started, and a simulated motion can leave it between two
// milliseconds; so a difference of two readings may miss the milliseconds waited by a rounding
// error (5000 coming out as 4999.999...), and one of readings turned into seconds often does.
// Rounded to the nearest, a wait of whole milliseconds is exact, and any other within half a
// millisecond: a wait's length compared with an exact value or a bound is measured with these,
// not as the bare difference.
long long MsBetween(double fromMs, double toMs);
long long MsSince(double fromMs);

}  // namespace kvtest

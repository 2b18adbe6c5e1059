#pragma once
// A user who ran Kestrava before on its Simulator System, with the simulated focuser and
// MaxIm chosen: a focus run needs nothing more than a client's call. The program is started
// once on the bus to write its System files, then the choices are stored as the user left
// them. Call it after the test's own HOME is in place and with no program on the bus.

#include <QString>

namespace kvtest {

class PrivateBus;

// exposureSeconds: the Simulator System's focus exposure. False when the first start failed.
bool SeedSimulatorUser(PrivateBus& bus, double exposureSeconds);

// Every log line the programs wrote under HOME so far.
QString ProgramLogText();

}  // namespace kvtest

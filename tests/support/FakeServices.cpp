/*
 * Pump calls vb::DoEvents so that pending events get processed.
 */
#include "tests/support/FakeServices.h"

#include "platform/vb/Wait.h"

namespace kvtest {
void FakeServices::Pump() {
    vb::DoEvents();
}
}  // namespace kvtest

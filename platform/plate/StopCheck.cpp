/*
 * Holds the program's single stop check in a function-local static; SetStopCheck replaces it and
 * StopRequested polls it.
 */
#include "platform/plate/PinPoint.h"

namespace plate {
namespace {
std::function<bool()>& Check() {
    static std::function<bool()> check;
    return check;
}
}  // namespace

void SetStopCheck(std::function<bool()> check) {
    Check() = std::move(check);
}

bool StopRequested() {
    // With no check set, this returns false without calling anything.
    return Check() && Check()();
}

}  // namespace plate

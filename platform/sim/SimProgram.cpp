/*
 * Models one simulated program's run through the desktop model's process list. Start creates the
 * process and schedules a clock callback that, after launchDelayMs, shows the windows and marks
 * the process ready and input-idle. Quit cancels that callback, ends the process, clears the ids
 * and runs onQuit. CheckServes ties an automation object to the process id it was served by, so
 * objects from an earlier run fail.
 */
#include "platform/sim/SimProgram.h"

#include "platform/vb/Clock.h"
#include "platform/vb/core/VbError.h"
#include "platform/win/Desktop.h"
#include "platform/win/Processes.h"

namespace sim {

SimProgram::~SimProgram() {
    if (timer_) vb::Clock::Instance().Cancel(timer_);
}

bool SimProgram::Running() const {
    return processId_ != 0 && win::Processes::Instance().Find(processId_) != nullptr;
}

uint32_t SimProgram::Start(int showCmd) {
    if (Running()) return processId_;
    const win::ProcessInfo& p = win::Processes::Instance().Create(exePath_);
    processId_ = p.processId;
    threadId_ = p.threadId;
    ready_ = false;
    if (neverShowsWindows) return processId_;
    // The callback checks Running again because the process can end during the delay. ready_ is
    // set only after showWindows has made the windows.
    timer_ = vb::Clock::Instance().CallAfter(launchDelayMs, [this, showCmd] {
        timer_ = 0;
        if (!Running()) return;
        if (showWindows) showWindows(showCmd);
        ready_ = true;
        win::Processes::Instance().SetInputIdle(processId_, true);
    });
    return processId_;
}

void SimProgram::Quit() {
    if (timer_) vb::Clock::Instance().Cancel(timer_);
    timer_ = 0;
    if (processId_) win::Processes::Instance().Exit(processId_);
    processId_ = threadId_ = 0;
    ready_ = false;
    if (onQuit) onQuit();
}

void SimProgram::CheckServes(uint32_t processId, const char* source) const {
    // A zero id means the object was made while nothing ran. That case, and an id from an earlier
    // run, fail exactly like a program that has exited.
    if (processId == 0 || processId != processId_ || !Running())
        vb::Raise(kErrServerUnavailable, source, "The RPC server is unavailable.");
}

void SimProgram::RegisterExecutable() {
    win::Processes::Instance().RegisterProgram(
        exePath_, [this](const std::vector<std::string>&, int showCmd) { return Start(showCmd); });
}

}  // namespace sim

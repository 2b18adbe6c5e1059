/*
 * Keeps the simulated process table and the program starters in one singleton, keyed by process id
 * and by executable path with backslashes turned into slashes. StartProgram looks up a starter and
 * calls a copy of it. OpenProcess hands out handles from a file-wide counter and maps each one to
 * a process id. WaitForInputIdle polls that id on the program clock until the process is ready, is
 * gone or time runs out. Reset clears processes, programs and handles, but neither the id nor the
 * handle counter.
 */
#include "platform/win/Processes.h"

#include <algorithm>

#include "platform/vb/Clock.h"
#include "platform/vb/Wait.h"
#include "platform/win/Desktop.h"

namespace win {
namespace {
// Polling step of WaitForInputIdle.
constexpr double kIdlePollMs = 50;

// Only the separator changes and letter case is kept, so "C:\a\b.exe" and "C:/a/b.exe" name one
// program, while "B.exe" and "b.exe" name two.
std::string NormalPath(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::map<HANDLE, uint32_t>& Handles() {
    static std::map<HANDLE, uint32_t> handles;
    return handles;
}
// Handles start at 0x100 and step by 4 and are never reused, so 0 never names a handle and can
// mean failure.
HANDLE g_nextHandle = 0x100;
}  // namespace

Processes& Processes::Instance() {
    static Processes processes;
    return processes;
}

ProcessInfo& Processes::Create(const std::string& exePath) {
    ProcessInfo p;
    // Each process takes a block of 8 ids: the first gets process 0x1000 and thread 0x1004, the
    // next 0x1008 and 0x100C, so no process id equals a thread id.
    p.processId = nextId_;
    p.threadId = nextId_ + 4;
    nextId_ += 8;
    p.exePath = NormalPath(exePath);
    // The returned reference is the stored entry and stays valid until Exit or Reset erases it.
    return running_[p.processId] = p;
}

void Processes::SetInputIdle(uint32_t processId, bool idle) {
    auto it = running_.find(processId);
    // An unknown id is ignored.
    if (it != running_.end()) it->second.inputIdle = idle;
}

void Processes::Exit(uint32_t processId) {
    // An unknown id still reaches the desktop; the erase then does nothing.
    Desktop::Instance().DestroyProcessWindows(processId);
    running_.erase(processId);
}

const ProcessInfo* Processes::Find(uint32_t processId) const {
    auto it = running_.find(processId);
    return it == running_.end() ? nullptr : &it->second;
}

void Processes::RegisterProgram(const std::string& exePath, ProgramStarter starter) {
    programs_[NormalPath(exePath)] = std::move(starter);
}

void Processes::UnregisterProgram(const std::string& exePath) {
    programs_.erase(NormalPath(exePath));
}

bool Processes::IsProgram(const std::string& exePath) const {
    return programs_.count(NormalPath(exePath)) != 0;
}

const ProgramStarter* Processes::Starter(const std::string& exePath) const {
    auto it = programs_.find(NormalPath(exePath));
    return it == programs_.end() ? nullptr : &it->second;
}

void Processes::Reset() {
    running_.clear();
    programs_.clear();
    Handles().clear();
}

StartResult StartProgram(const std::string& exePath, const std::vector<std::string>& args,
                         const std::string& workingDir, int showCmd) {
    (void)workingDir;
    StartResult r;
    const ProgramStarter* starter = Processes::Instance().Starter(exePath);
    if (!starter) {
        r.error = ERROR_FILE_NOT_FOUND;
        return r;
    }
    // Re-registering or unregistering this path during the call would otherwise overwrite or
    // destroy the function while it runs.
    const ProgramStarter start = *starter;  // the starter may register programs itself
    r.processId = start(args, showCmd);
    // A starter that returns 0 is reported like a missing program.
    if (!r.processId) r.error = ERROR_FILE_NOT_FOUND;
    return r;
}

HANDLE OpenProcess(uint32_t access, bool inheritHandle, uint32_t processId) {
    (void)access;
    (void)inheritHandle;
    // Access and inheritance are ignored; each call gives a fresh handle, even for the same
    // process.
    if (!Processes::Instance().Find(processId)) return 0;
    const HANDLE h = g_nextHandle;
    g_nextHandle += 4;
    Handles()[h] = processId;
    return h;
}

uint32_t WaitForInputIdle(HANDLE process, uint32_t milliseconds) {
    auto it = Handles().find(process);
    // The handle is unknown or already closed.
    if (it == Handles().end()) return WAIT_FAILED;
    const uint32_t pid = it->second;
    const double start = vb::Clock::Instance().NowMs();
    for (;;) {
        const ProcessInfo* p = Processes::Instance().Find(pid);
        // The process exited while events were served during the wait.
        if (!p) return WAIT_FAILED;
        if (p->inputIdle) return 0;
        const double waited = vb::Clock::Instance().NowMs() - start;
        // With 0 milliseconds, the process is checked once and WAIT_TIMEOUT is returned unless it
        // is already idle.
        if (milliseconds != INFINITE && waited >= milliseconds) return WAIT_TIMEOUT;
        double step = kIdlePollMs;
        // The last step is cut to the time left: 120 ms waits 50, 50, then 20.
        if (milliseconds != INFINITE) step = std::min(step, milliseconds - waited);
        vb::WaitMilliseconds(step);
    }
}

bool CloseHandle(HANDLE handle) {
    // Only the handle goes; the process keeps running.
    return Handles().erase(handle) != 0;
}

}  // namespace win

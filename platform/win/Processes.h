#pragma once
// Programs and processes of the desktop model. A simulated program registers the path of
// its executable with a starter; starting that path makes its process, which shows its
// windows and becomes ready for input when the program says so. Programs are started from
// a path and an argument list: no command line is ever built or split here.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/win/WinErrors.h"

namespace win {

using HANDLE = intptr_t;
inline constexpr uint32_t INFINITE = 0xFFFFFFFF;
inline constexpr uint32_t WAIT_TIMEOUT = 258;
inline constexpr uint32_t WAIT_FAILED = 0xFFFFFFFF;
inline constexpr uint32_t PROCESS_QUERY_INFORMATION = 0x0400;
inline constexpr uint32_t PROCESS_VM_READ = 0x0010;

struct ProcessInfo {
    uint32_t processId = 0;
    uint32_t threadId = 0;  // the main (window) thread
    std::string exePath;
    bool inputIdle = false;
};

// A simulated program's start: receives the arguments and the show command and returns
// its process id (0 when it does not start).
using ProgramStarter = std::function<uint32_t(const std::vector<std::string>& args, int showCmd)>;

class Processes {
  public:
    static Processes& Instance();

    // A new running process of the executable; not yet ready for input.
    ProcessInfo& Create(const std::string& exePath);
    void SetInputIdle(uint32_t processId, bool idle);
    // Ends the process and destroys its windows.
    void Exit(uint32_t processId);
    const ProcessInfo* Find(uint32_t processId) const;

    void RegisterProgram(const std::string& exePath, ProgramStarter starter);
    void UnregisterProgram(const std::string& exePath);
    bool IsProgram(const std::string& exePath) const;
    // Forgets processes and programs (tests).
    void Reset();

    // Used by StartProgram.
    const ProgramStarter* Starter(const std::string& exePath) const;

  private:
    Processes() = default;
    std::map<uint32_t, ProcessInfo> running_;
    std::map<std::string, ProgramStarter> programs_;
    uint32_t nextId_ = 0x1000;
};

struct StartResult {
    uint32_t processId = 0;
    long error = ERROR_SUCCESS;  // ERROR_FILE_NOT_FOUND when no program lives at the path
};

// Starts the program at exePath (either path separator) with the given arguments,
// working folder and show command.
StartResult StartProgram(const std::string& exePath, const std::vector<std::string>& args,
                         const std::string& workingDir, int showCmd);

// A handle on a running process, 0 when there is no such process.
HANDLE OpenProcess(uint32_t access, bool inheritHandle, uint32_t processId);
// Waits on the program clock, serving events, until the process is ready for input (0),
// the time is up (WAIT_TIMEOUT) or the process is gone (WAIT_FAILED).
uint32_t WaitForInputIdle(HANDLE process, uint32_t milliseconds);
bool CloseHandle(HANDLE handle);

}  // namespace win

#pragma once
// A simulated desktop program: its executable path, its process and the windows it shows.
// It starts when its path is started (as a user would start it) or when one of its
// automation objects is created; its windows and its readiness for input come a settable
// delay after the start, as a real program takes a moment to come up.

#include <cstdint>
#include <functional>
#include <string>

namespace sim {

// What a caller gets from a server that no longer answers (RPC_S_SERVER_UNAVAILABLE).
inline constexpr int32_t kErrServerUnavailable = static_cast<int32_t>(0x800706BA);

class SimProgram {
  public:
    explicit SimProgram(std::string exePath) : exePath_(std::move(exePath)) {}
    ~SimProgram();

    const std::string& ExePath() const { return exePath_; }
    bool Running() const;
    uint32_t ProcessId() const { return processId_; }
    uint32_t ThreadId() const { return threadId_; }
    // Windows shown and ready for input.
    bool Ready() const { return ready_; }

    // Milliseconds from the start to the windows.
    double launchDelayMs = 1500;
    // Failure switch: the program starts but never shows its windows.
    bool neverShowsWindows = false;

    // Starts the process unless it runs; returns its id.
    uint32_t Start(int showCmd);
    // Ends the process and its windows.
    void Quit();
    // Makes the path startable through the desktop model's processes.
    void RegisterExecutable();

    // Set by the program: creates its windows (showCmd as started), and forgets its
    // per-run state when it quits.
    std::function<void(int showCmd)> showWindows;
    std::function<void()> onQuit;

    // Raises "The RPC server is unavailable." (source: the object's identifier) unless the run
    // of the program with that process id still goes on.
    void CheckServes(uint32_t processId, const char* source) const;

  private:
    std::string exePath_;
    uint32_t processId_ = 0;
    uint32_t threadId_ = 0;
    bool ready_ = false;
    int timer_ = 0;
};

// An automation object of a simulated program belongs to the run of the program that served
// it: once that run has ended (the user quit the program), every call fails, as it does with
// a real program's objects. Creating a new object starts the program again.
class ServedObject {
  public:
    explicit ServedObject(const SimProgram& program)
        : program_(&program), processId_(program.ProcessId()) {}

  protected:
    void CheckServed(const char* source) const { program_->CheckServes(processId_, source); }

  private:
    const SimProgram* program_;
    uint32_t processId_;
};

}  // namespace sim

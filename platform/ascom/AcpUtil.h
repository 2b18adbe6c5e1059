#pragma once
// The observatory control program's utility object ("ACP.Util"): whether one of its
// scripts is running, and its console, to which the program log can echo its lines. Our
// stand-in is registered but not installed by default; the platform setting
// ("ACP.Util=1" in components.ini) installs it.

#include <string>
#include <vector>

#include "platform/vb/core/CreateObject.h"

namespace ascom {

inline constexpr const char* kAcpUtilProgId = "ACP.Util";

class IAcpConsole {
  public:
    virtual ~IAcpConsole() = default;
    virtual void PrintLine(const std::string& text) = 0;
};

class IAcpUtil : public vb::ComObject {
  public:
    virtual bool ScriptActive() = 0;
    virtual IAcpConsole& Console() = 0;
};

// The stand-in: its script state and console are shared by every object made, so a test
// (or a simulated session) sets them once and reads what was printed.
class AcpUtil : public IAcpUtil, private IAcpConsole {
  public:
    struct Session {
        bool scriptActive = false;
        bool consoleFails = false;  // PrintLine raises, as a console that went away
        std::vector<std::string> lines;
    };
    static Session& SharedSession();

    bool ScriptActive() override { return SharedSession().scriptActive; }
    IAcpConsole& Console() override { return *this; }

  private:
    void PrintLine(const std::string& text) override;
};

// Makes "ACP.Util" creatable and marks it not installed.
void RegisterAcpUtil();

}  // namespace ascom

#pragma once
// The focuser's temperature, and the Optec TCF's own temperature compensation switched out
// of the way while the program moves the focuser.
//
// Operations that move or read the focuser under the program's control bracket their work
// when the identifier is "OptecTCF.Focuser": boolTCFTempCompOff = True and
// FocuserTempCompOff() before the first focuser command, FocuserTempCompOn() and
// boolTCFTempCompOff = False at the end (also an abnormal one).

#include <type_traits>

// The temperature when none is available.
inline constexpr float kNoFocuserTemperature = -999;

// True from the switch-off of an operation's bracket until its switch-on; the temperature
// log leaves the TCF alone meanwhile.
extern bool boolTCFTempCompOff;
// The last TempComp an automation client gave the focuser hub (False until one does).
extern bool boolClientTempCompOn;

// Degrees as the focuser gives them (single precision), or -999 when none is available:
// the Optec TCF's 100.0 and the RoboFocus control program's -1.0 mean none, and so does a
// failed read (no message). The main window's txtTemperature shows the value ("##0.0") or
// "N/A" (disabled); its menus mnuTempLog and mnuTempComp follow; boolTemperatureAvailable
// is set to match.
float GetFocuserTemperature();

// For a connected Optec TCF only. With a client's compensation on they switch TempComp;
// otherwise the off step makes sure the link is open and the on step replaces the linked
// driver object by a fresh one. Errors reach the caller.
void FocuserTempCompOff();
void FocuserTempCompOn();

// One operation's bracket, opened when tcf (the caller's test of the identifier): the switch-off
// at its making, the switch-on at Close. An error that leaves the operation before its Close
// still switches the compensation back on (an error of that switch-on is dropped: the first
// error is the one the user or client needs). boolTCFTempCompOff is False again after the
// switch-on, whether it succeeded or not.
class TcfCompensationBracket {
  public:
    explicit TcfCompensationBracket(bool tcf);
    ~TcfCompensationBracket();
    void Close();
    TcfCompensationBracket(const TcfCompensationBracket&) = delete;
    TcfCompensationBracket& operator=(const TcfCompensationBracket&) = delete;

  private:
    void CloseQuietly();
    bool open_ = false;
};

// Runs body inside the bracket when tcf; body's result or error goes on to the caller.
template <typename F>
auto WithTcfCompensationOff(bool tcf, F&& body) -> decltype(body()) {
    TcfCompensationBracket bracket(tcf);
    if constexpr (std::is_void_v<decltype(body())>) {
        body();
        bracket.Close();
    } else {
        auto result = body();
        bracket.Close();
        return result;
    }
}

/*
 * Implements IFocuser by forwarding each member to one hub object created for "Kestrava.Focuser".
 * Getters read the single result of the bus member "get_<Name>" and convert it. Setters call
 * "put_<Name>", and actions call the method's own name with their arguments. Error replies are
 * raised by the link, so they reach the caller unchanged.
 */
#include "platform/ascom/KestravaFocuser.h"

#include <memory>

#include "platform/ascom/Focuser.h"
#include "platform/ascom/KestravaHub.h"
#include "platform/vb/core/CreateObject.h"

namespace ascom {

namespace {

class KestravaFocuser : public IFocuser {
  public:
    bool Link() override { return hub_.Get("get_Link").toBool(); }
    void SetLink(bool v) override { hub_.Call("put_Link", {v}); }
    bool Absolute() override { return hub_.Get("get_Absolute").toBool(); }
    bool IsMoving() override { return hub_.Get("get_IsMoving").toBool(); }
    int32_t MaxIncrement() override { return hub_.Get("get_MaxIncrement").toInt(); }
    int32_t MaxStep() override { return hub_.Get("get_MaxStep").toInt(); }
    int32_t Position() override { return hub_.Get("get_Position").toInt(); }
    // This getter calls the lower-case bus member "get_stepsize", unlike the other getters, which
    // keep the property's own case.
    double StepSize() override { return hub_.Get("get_stepsize").toDouble(); }
    bool TempComp() override { return hub_.Get("get_TempComp").toBool(); }
    void SetTempComp(bool v) override { hub_.Call("put_TempComp", {v}); }
    bool TempCompAvailable() override { return hub_.Get("get_TempCompAvailable").toBool(); }
    double Temperature() override { return hub_.Get("get_Temperature").toDouble(); }
    void Halt() override { hub_.Call("Halt"); }
    void Move(int32_t value) override { hub_.Call("Move", {value}); }
    void SetupDialog() override { hub_.Call("SetupDialog"); }

  private:
    // Building this member creates the hub object, so constructing a KestravaFocuser already
    // raises if creation fails.
    KestravaHubLink hub_{kKestravaFocuserProgId};
};

}  // namespace

void RegisterKestravaFocuserDriver() {
    vb::ComponentFactory::Instance().Register(kKestravaFocuserProgId,
                                              [] { return std::make_shared<KestravaFocuser>(); });
}

}  // namespace ascom

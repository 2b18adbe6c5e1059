#pragma once
// The platform's device chooser ("DriverHelper.Chooser"): lets the user pick one of the
// drivers registered in the profile store for a device type. That it can be created is
// also how the programs tell that the platform is installed.

#include <string>

#include "platform/vb/core/CreateObject.h"

namespace ascom {

inline constexpr const char* kChooserProgId = "DriverHelper.Chooser";

class IChooser : public vb::ComObject {
  public:
    virtual std::string DeviceType() const = 0;
    virtual void SetDeviceType(const std::string& deviceType) = 0;
    // Shows the registered drivers of the device type with current selected; the chosen
    // identifier, or "" when the user cancels. With dialogs scripted it is recorded as
    // kind "Chooser" (the listed identifiers one per line) and answered with a text.
    virtual std::string Choose(const std::string& current) = 0;
};

class Chooser : public IChooser {
  public:
    std::string DeviceType() const override { return deviceType_; }
    void SetDeviceType(const std::string& deviceType) override { deviceType_ = deviceType; }
    std::string Choose(const std::string& current) override;

  private:
    std::string deviceType_ = "Telescope";
};

// Makes "DriverHelper.Chooser" creatable.
void RegisterChooser();

}  // namespace ascom

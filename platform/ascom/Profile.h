#pragma once
// The platform's profile store ("DriverHelper.Profile"): per device type, the registered
// drivers (identifier and description) and, per driver, named text values. It lives in one
// file of the user's configuration folder ("profile.json", see platform/win/StoreFile.h);
// each change is written at once, atomically.
//
// Rules the programs rely on:
// - driver identifiers and value names compare without regard to letter case;
// - GetValue of a value that was never written (or of an unregistered driver) is "";
//   the store makes no difference between an absent value and an empty one; the value with
//   an empty name is the driver's registered description;
// - WriteValue needs the driver registered under the current DeviceType; otherwise, or
//   when the store file cannot be written, it raises an error (number, source, text).
//
// Typical use:
//   auto profile = vb::CreateObject<ascom::IProfile>(ascom::kProfileProgId);
//   profile->SetDeviceType("Focuser");
//   if (!profile->IsRegistered("Sim.Focuser")) profile->Register("Sim.Focuser", "Simulated
//   Focuser"); profile->WriteValue("Sim.Focuser", "Port", "COM1");

#include <string>
#include <utility>
#include <vector>

#include "platform/vb/core/CreateObject.h"

namespace ascom {

inline constexpr const char* kProfileProgId = "DriverHelper.Profile";

// Error numbers of the profile store (raised with source "DriverHelper.Profile").
inline constexpr int32_t kErrDriverNotRegistered = static_cast<int32_t>(0x80040402);
inline constexpr int32_t kErrProfileNotWritten = static_cast<int32_t>(0x80040403);

class IProfile : public vb::ComObject {
  public:
    // The device type the other calls work on ("Focuser", "Telescope", ...); "Telescope"
    // until set.
    virtual std::string DeviceType() const = 0;
    virtual void SetDeviceType(const std::string& deviceType) = 0;
    virtual bool IsRegistered(const std::string& driverId) = 0;
    // Registers the driver (or renews its description); its values are kept.
    virtual void Register(const std::string& driverId, const std::string& description) = 0;
    // Removes the driver's registration and its values.
    virtual void Unregister(const std::string& driverId) = 0;
    // The registered drivers of the current device type: identifier and description.
    virtual std::vector<std::pair<std::string, std::string>> RegisteredDevices() = 0;
    virtual std::string GetValue(const std::string& driverId, const std::string& name) = 0;
    virtual void WriteValue(const std::string& driverId, const std::string& name,
                            const std::string& value) = 0;
};

class Profile : public IProfile {
  public:
    std::string DeviceType() const override { return deviceType_; }
    void SetDeviceType(const std::string& deviceType) override { deviceType_ = deviceType; }
    bool IsRegistered(const std::string& driverId) override;
    void Register(const std::string& driverId, const std::string& description) override;
    void Unregister(const std::string& driverId) override;
    std::vector<std::pair<std::string, std::string>> RegisteredDevices() override;
    std::string GetValue(const std::string& driverId, const std::string& name) override;
    void WriteValue(const std::string& driverId, const std::string& name,
                    const std::string& value) override;

  private:
    std::string deviceType_ = "Telescope";
};

// Makes "DriverHelper.Profile" creatable.
void RegisterProfile();

}  // namespace ascom

// The profile store: registered drivers per device type and their named text values.

#include <gtest/gtest.h>

#include "platform/ascom/Profile.h"

using ascom::Profile;

// Lookups by driver id and by value name both ignore case, so the lower-case id here finds the
// driver registered in mixed case.
TEST(ProfileStore, RegisteredDriversKeepNamedValuesWithoutRegardToCase) {
    Profile focusers;
    focusers.SetDeviceType("Focuser");
    EXPECT_FALSE(focusers.IsRegistered("Kestrava.Focuser"));
    focusers.Register("Kestrava.Focuser", "Kestrava Focuser Hub");
    EXPECT_TRUE(focusers.IsRegistered("kestrava.focuser"));

    // Reading a value that was never written gives the empty string and does not raise.
    EXPECT_EQ(focusers.GetValue("Kestrava.Focuser", "System Name"), "");  // never written
    focusers.WriteValue("Kestrava.Focuser", "System Name", "MySystem");
    EXPECT_EQ(focusers.GetValue("KESTRAVA.FOCUSER", "system name"), "MySystem");
    // Writing the empty string under differently cased names leaves the value reading the same as
    // one never written.
    focusers.WriteValue("kestrava.focuser", "SYSTEM NAME", "");
    EXPECT_EQ(focusers.GetValue("Kestrava.Focuser", "System Name"), "");

    // Registering again keeps the values; another device type is another list.
    focusers.WriteValue("Kestrava.Focuser", "LogTop", "120");
    focusers.Register("Kestrava.Focuser", "Kestrava Focuser Hub");
    EXPECT_EQ(focusers.GetValue("Kestrava.Focuser", "LogTop"), "120");
    Profile telescopes;
    telescopes.SetDeviceType("Telescope");
    EXPECT_FALSE(telescopes.IsRegistered("Kestrava.Focuser"));
    telescopes.Register("Kestrava.Telescope", "Kestrava Telescope Hub");
    // The focuser registered through the first profile does not show here, so the list holds only
    // this device type's one driver.
    ASSERT_EQ(telescopes.RegisteredDevices().size(), 1u);
    EXPECT_EQ(telescopes.RegisteredDevices()[0].second, "Kestrava Telescope Hub");

    // A second profile object (another program) reads what the first wrote.
    Profile other;
    // The device type is given in lower case but still reaches the values stored under "Focuser",
    // so device types also match without regard to case.
    other.SetDeviceType("focuser");
    EXPECT_EQ(other.GetValue("Kestrava.Focuser", "LogTop"), "120");
}

TEST(ProfileStore, WritingForAnUnregisteredDriverRaisesAndStoresNothing) {
    Profile p;
    p.SetDeviceType("Focuser");
    try {
        // A write for a driver that was never registered must raise a VbError that carries the
        // profile's error number and source.
        p.WriteValue("Nobody.Focuser", "X", "1");
        ADD_FAILURE() << "a value was written for an unregistered driver";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), ascom::kErrDriverNotRegistered);
        EXPECT_EQ(e.Source(), ascom::kProfileProgId);
    }
    // The failed write must not register the driver as a side effect.
    EXPECT_FALSE(p.IsRegistered("Nobody.Focuser"));
    EXPECT_EQ(p.GetValue("Nobody.Focuser", "X"), "");
}

TEST(ProfileStore, UnregisteringRemovesTheDriverAndItsValuesOnly) {
    Profile p;
    p.SetDeviceType("Focuser");
    p.Register("RoboFocusDummy.Focuser", "RoboFocus");
    p.Register("FocusSim.Focuser", "Focuser Simulator");
    p.WriteValue("RoboFocusDummy.Focuser", "Port", "COM2");
    // Unregistering matches the driver id without regard to case.
    p.Unregister("robofocusdummy.focuser");
    EXPECT_FALSE(p.IsRegistered("RoboFocusDummy.Focuser"));
    EXPECT_TRUE(p.IsRegistered("FocusSim.Focuser"));
    // The one remaining entry is the other driver, which keeps its registration.
    ASSERT_EQ(p.RegisteredDevices().size(), 1u);
    // Registered again, it starts without its old values; removing nothing is no error.
    p.Register("RoboFocusDummy.Focuser", "RoboFocus");
    EXPECT_EQ(p.GetValue("RoboFocusDummy.Focuser", "Port"), "");
    EXPECT_NO_THROW(p.Unregister("Nobody.Focuser"));
}

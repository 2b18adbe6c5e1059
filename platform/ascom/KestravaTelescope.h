#pragma once
// "Kestrava.Telescope" for other programs: a telescope driver object that drives the
// telescope Kestrava holds through its Telescope hub on the user's session bus (the bus
// starts Kestrava when it is not running), whatever driver Kestrava's user chose. Each member
// is forwarded; an error reply comes back as the error it was, with its number, source and
// text. Dropping the object releases the hub object.
// Kestrava itself never registers it: there the identifier stays not creatable, as the driver
// would call the program itself.

namespace ascom {

inline constexpr const char* kKestravaTelescopeProgId = "Kestrava.Telescope";

// Makes "Kestrava.Telescope" creatable in this program.
void RegisterKestravaTelescopeDriver();

}  // namespace ascom

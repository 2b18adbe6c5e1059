#pragma once
// "Kestrava.Focuser" for other programs: a focuser driver object that drives the focuser
// Kestrava holds through its Focuser hub on the user's session bus (the bus starts Kestrava
// when it is not running). Each member is forwarded; an error reply comes back as the error
// it was, with its number, source and text. Dropping the object releases the hub object.
// Kestrava itself never registers it: there the identifier stays not creatable, as the driver
// would call the program itself.

namespace ascom {

inline constexpr const char* kKestravaFocuserProgId = "Kestrava.Focuser";

// Makes "Kestrava.Focuser" creatable in this program.
void RegisterKestravaFocuserDriver();

}  // namespace ascom

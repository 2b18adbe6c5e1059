#pragma once
// Numbers as text with "." as the decimal point whatever the process's numeric locale: the C
// runtime's printf and strtod follow LC_NUMERIC, which the application object takes from
// the desktop (a "," there would end "1000.5" at 1000 and write 0.0527 as "0,0527").

#include <string>

namespace vb {

// The decimal number at the start of a plain C text ("1000.5", "-2.5e-3"), as strtod reads
// it in the C locale.
double ClassicDouble(const char* text);
// The text of a number as printf's "%.<digits>g" and "%.<digits>e" give it in the C locale.
std::string ClassicGeneralText(double value, int digits);
std::string ClassicScientificText(double value, int digits);

// Numbers in stored data, logs and on screen are written and read with "." whatever the
// desktop's locale: the format separator ".", and the C runtime's LC_NUMERIC back to "C".
// Each program calls it as soon as its application object exists.
void UseClassicNumbers();

}  // namespace vb

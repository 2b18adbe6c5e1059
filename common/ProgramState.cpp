#include "common/ProgramState.h"

QString strAppPath;
int32_t lngMainUnloadMode = 0;
bool boolAutoFocusOnTop = false;
bool boolPopupMsgEnable = false;
bool boolTemperatureAvailable = false;
bool boolFocuserCannotHalt = false;

#include "platform/ascom/Util.h"

#include "platform/vb/Wait.h"

namespace ascom {

void Util::WaitForMilliseconds(double ms) {
    vb::WaitMilliseconds(ms);
}

void RegisterUtil() {
    vb::ComponentFactory::Instance().Register(kUtilProgId, [] { return std::make_shared<Util>(); });
}

}  // namespace ascom

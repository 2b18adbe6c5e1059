#pragma once
// The program's place for its windows as they load.

#include <functional>

namespace vb {

class VbForm;

// The place of a window that its Form_Load does not put elsewhere: runs at every load,
// after the design values and before Form_Load. nullptr removes it.
void SetLoadPlacement(std::function<void(VbForm&)> placement);

}  // namespace vb

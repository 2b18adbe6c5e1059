#pragma once
// The one object of each window, made on first use (after the application object exists)
// and kept for the whole process, as the programs' default window instances are.

namespace vb {

template <typename T>
T& Form() {
    static T* instance = new T();
    return *instance;
}

}  // namespace vb

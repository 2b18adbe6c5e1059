#pragma once
// A one-dimensional array with an arbitrary lower bound (Dim a(lb To ub)): profiles keep
// the index values of the image columns they were summed from. () is checked and raises
// Subscript out of range (9); At() is unchecked for inner loops.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/vb/core/VbError.h"

namespace starmeasure {

template <typename T>
class Array1D {
  public:
    Array1D() = default;
    Array1D(int32_t lb, int32_t ub) { ReDim(lb, ub); }

    // New bounds, every element reset to T(); ub = lb - 1 gives an empty array.
    void ReDim(int32_t lb, int32_t ub) {
        if (ub < lb - 1) vb::RaiseRuntimeError(vb::kErrSubscript);
        lb_ = lb;
        data_.assign(static_cast<size_t>(static_cast<int64_t>(ub) - lb + 1), T());
    }

    int32_t LBound() const { return lb_; }
    int32_t UBound() const { return lb_ + static_cast<int32_t>(data_.size()) - 1; }
    size_t Count() const { return data_.size(); }

    T& operator()(int32_t i) {
        Check(i);
        return At(i);
    }
    const T& operator()(int32_t i) const {
        Check(i);
        return At(i);
    }
    T& At(int32_t i) { return data_[static_cast<size_t>(i - lb_)]; }
    const T& At(int32_t i) const { return data_[static_cast<size_t>(i - lb_)]; }

    const std::vector<T>& Values() const { return data_; }
    bool operator==(const Array1D& o) const = default;

  private:
    void Check(int32_t i) const {
        if (i < lb_ || i > UBound()) vb::RaiseRuntimeError(vb::kErrSubscript);
    }

    int32_t lb_ = 0;
    std::vector<T> data_;
};

}  // namespace starmeasure

#pragma once
// A two-dimensional array with arbitrary lower bounds, as the programs dimension them
// (Dim a(lb1 To ub1, lb2 To ub2)). The first index runs fastest in memory, so an image
// stored as (x, y) is read row by row. Indexing with () is checked and raises
// Subscript out of range (9); At() is unchecked for inner loops.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/vb/core/VbError.h"

namespace vb {

template <typename T>
class Array2D {
  public:
    Array2D() = default;
    Array2D(int32_t lb1, int32_t ub1, int32_t lb2, int32_t ub2) { ReDim(lb1, ub1, lb2, ub2); }

    // ReDim: new bounds, every element reset to T(). Upper below lower gives an empty array
    // only when it is exactly one below (an empty dimension); anything less raises 9.
    void ReDim(int32_t lb1, int32_t ub1, int32_t lb2, int32_t ub2) {
        if (ub1 < lb1 - 1 || ub2 < lb2 - 1) RaiseRuntimeError(kErrSubscript);
        lb1_ = lb1, ub1_ = ub1, lb2_ = lb2, ub2_ = ub2;
        n1_ = static_cast<size_t>(static_cast<int64_t>(ub1) - lb1 + 1);
        n2_ = static_cast<size_t>(static_cast<int64_t>(ub2) - lb2 + 1);
        data_.assign(n1_ * n2_, T());
        dimensioned_ = true;
    }

    // ReDim Preserve: only the upper bound of the last dimension may change.
    void ReDimPreserve(int32_t ub2) {
        if (!dimensioned_ || ub2 < lb2_ - 1) RaiseRuntimeError(kErrSubscript);
        ub2_ = ub2;
        n2_ = static_cast<size_t>(static_cast<int64_t>(ub2) - lb2_ + 1);
        data_.resize(n1_ * n2_, T());
    }

    void Erase() { *this = Array2D(); }

    bool IsDimensioned() const { return dimensioned_; }
    // LBound/UBound of dimension 1 or 2; an undimensioned array raises 9.
    int32_t LBound(int dim = 1) const { return Bound(dim, true); }
    int32_t UBound(int dim = 1) const { return Bound(dim, false); }
    size_t Count1() const { return n1_; }
    size_t Count2() const { return n2_; }

    T& operator()(int32_t i, int32_t j) {
        Check(i, j);
        return At(i, j);
    }
    const T& operator()(int32_t i, int32_t j) const {
        Check(i, j);
        return At(i, j);
    }

    T& At(int32_t i, int32_t j) { return data_[Offset(i, j)]; }
    const T& At(int32_t i, int32_t j) const { return data_[Offset(i, j)]; }

    bool InBounds(int32_t i, int32_t j) const {
        return dimensioned_ && i >= lb1_ && i <= ub1_ && j >= lb2_ && j <= ub2_;
    }

    // Raw storage, first index fastest.
    T* Data() { return data_.data(); }
    const T* Data() const { return data_.data(); }

    bool operator==(const Array2D& o) const = default;

  private:
    size_t Offset(int32_t i, int32_t j) const {
        return static_cast<size_t>(j - lb2_) * n1_ + static_cast<size_t>(i - lb1_);
    }
    void Check(int32_t i, int32_t j) const {
        if (!InBounds(i, j)) RaiseRuntimeError(kErrSubscript);
    }
    int32_t Bound(int dim, bool lower) const {
        if (!dimensioned_ || (dim != 1 && dim != 2)) RaiseRuntimeError(kErrSubscript);
        if (dim == 1) return lower ? lb1_ : ub1_;
        return lower ? lb2_ : ub2_;
    }

    bool dimensioned_ = false;
    int32_t lb1_ = 0, ub1_ = -1, lb2_ = 0, ub2_ = -1;
    size_t n1_ = 0, n2_ = 0;
    std::vector<T> data_;
};

}  // namespace vb

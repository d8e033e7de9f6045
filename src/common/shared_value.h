// A value read on one thread and written on another: an atomic that can
// also be copied, so a group of such values has default member values and
// is reset by one assignment from a default-built group. A copy is a load
// and a store of each value; it is not one atomic step for the group.
#pragma once

#include <atomic>

template <typename T>
class SharedValue : public std::atomic<T> {
 public:
  using std::atomic<T>::operator=;
  constexpr SharedValue() noexcept : std::atomic<T>(T{}) {}
  constexpr SharedValue(T initial) noexcept : std::atomic<T>(initial) {}  // NOLINT: implicit by design
  SharedValue(const SharedValue& other) noexcept : std::atomic<T>(other.load()) {}
  SharedValue& operator=(const SharedValue& other) noexcept {
    this->store(other.load());
    return *this;
  }
};

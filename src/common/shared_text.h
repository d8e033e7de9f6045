// A text read on one thread and written on another (nicknames, server name,
// configured messages): every access takes the text's own lock, so a reader
// never sees half of a write.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

class SharedText {
 public:
  SharedText() = default;
  explicit SharedText(std::string initial) : value_(std::move(initial)) {}
  // Copies take the source's text under its lock, so a whole group of
  // settings can be reset by assigning a default-built group.
  SharedText(const SharedText& other) : value_(other.get()) {}
  SharedText& operator=(const SharedText& other) {
    if (this != &other) set(other.get());
    return *this;
  }

  std::string get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return value_;
  }
  void set(std::string_view value) {
    std::lock_guard<std::mutex> lock(mutex_);
    value_.assign(value);
  }
  bool empty() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return value_.empty();
  }

 private:
  mutable std::mutex mutex_;
  std::string value_;
};

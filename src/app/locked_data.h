// The fields of a small information object behind one lock, read and written by
// member pointer.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ktrx {

template <class D>
class LockedData {
 public:
  template <class M>
  M Get(M D::*field) const {
    std::lock_guard lock(mu_);
    return data_.*field;
  }
  template <class M, class V>
  void Set(M D::*field, V&& value) {
    std::lock_guard lock(mu_);
    data_.*field = std::forward<V>(value);
  }
  // Runs f(data) under the lock.
  template <class F>
  auto With(F f) {
    std::lock_guard lock(mu_);
    return f(data_);
  }

 private:
  mutable std::mutex mu_;
  D data_;
};

// Named texts compared without regard to case, kept in order of first setting.
using NamedTexts = std::vector<std::pair<std::string, std::string>>;
// Empty when absent.
std::string NamedTextGet(const NamedTexts& values, const std::string& name);
void NamedTextSet(NamedTexts& values, const std::string& name, const std::string& value);

}  // namespace ktrx

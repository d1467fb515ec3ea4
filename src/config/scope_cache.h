// A lock-guarded cache of values keyed by their type, for the shell's scope checks.
#pragma once

#include <any>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace config {

class ScopeCache {
 public:
  ScopeCache() : state_(std::make_unique<State>()) {}

  bool empty() const {
    std::lock_guard lock(state_->mutex);
    return state_->values.empty();
  }

  // The cached value of type T, made by `make` on first use.
  template <class T, class Make>
  std::shared_ptr<const T> get_or_insert(Make&& make) {
    std::lock_guard lock(state_->mutex);
    auto& slot = state_->values[std::type_index(typeid(T))];
    if (!slot.has_value()) slot = std::shared_ptr<const T>(std::make_shared<T>(make()));
    return std::any_cast<std::shared_ptr<const T>>(slot);
  }

 private:
  struct State {
    mutable std::mutex mutex;  // guards `values`
    std::unordered_map<std::type_index, std::any> values;
  };
  std::unique_ptr<State> state_;
};

}  // namespace config

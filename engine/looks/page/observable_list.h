// A list that announces each insertion and removal with its index, for the page's rows that the
// host mirrors; NavSync.Sync brings it into a new order with few changes.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/base/runtime/event.h"

namespace lumora::looks {

struct ListChange {
  enum class Kind : int { Inserted = 0, Removed = 1 };
  Kind Action = Kind::Inserted;
  std::size_t Index = 0;
};

template <class T>
class ObservableList {
 public:
  using iterator = typename std::vector<T>::const_iterator;

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const T& operator[](std::size_t i) const { return items_[i]; }
  iterator begin() const { return items_.begin(); }
  iterator end() const { return items_.end(); }
  const std::vector<T>& Items() const { return items_; }

  void erase(iterator at) {
    const auto index = static_cast<std::size_t>(at - items_.begin());
    items_.erase(at);
    changed_.Raise(ListChange{ListChange::Kind::Removed, index});
  }
  void insert(iterator at, const T& item) {
    const auto index = static_cast<std::size_t>(at - items_.begin());
    items_.insert(at, item);
    changed_.Raise(ListChange{ListChange::Kind::Inserted, index});
  }
  void clear() {
    while (!items_.empty()) erase(items_.end() - 1);
  }

  core::Event<ListChange>& Changed() { return changed_; }

 private:
  std::vector<T> items_;
  core::Event<ListChange> changed_;
};

}  // namespace lumora::looks

// Brings a live (observable) list into a target order with few removals and insertions: the
// longest run of items already in target order stays, everything else is removed and inserted.
// Items are compared with ==, so lists of pointers compare by identity. Quadratic: meant for
// lists of a few dozen items.
#pragma once

#include <cstddef>
#include <vector>

namespace lumora::core {

struct NavSync {
  // Marks, per live item, whether it belongs to the kept run.
  template <class Live, class T>
  static std::vector<bool> LongestRunInTargetOrder(const Live& live, const std::vector<T>& target) {
    const std::size_t n = live.size();
    std::vector<long> position(n, -1);
    for (std::size_t i = 0; i < n; ++i) {
      bool repeat = false;
      for (std::size_t j = 0; j < i && !repeat; ++j) repeat = live[j] == live[i];
      if (repeat) continue;
      for (std::size_t t = 0; t < target.size(); ++t) {
        if (target[t] == live[i]) {
          position[i] = static_cast<long>(t);
          break;
        }
      }
    }
    std::vector<std::size_t> length(n, 0);
    std::vector<long> previous(n, -1);
    long best = -1;
    for (std::size_t i = 0; i < n; ++i) {
      if (position[i] < 0) continue;
      length[i] = 1;
      for (std::size_t j = 0; j < i; ++j) {
        if (position[j] >= 0 && position[j] < position[i] && length[j] + 1 > length[i]) {
          length[i] = length[j] + 1;
          previous[i] = static_cast<long>(j);
        }
      }
      if (best < 0 || length[i] > length[static_cast<std::size_t>(best)]) {
        best = static_cast<long>(i);
      }
    }
    std::vector<bool> kept(n, false);
    for (long i = best; i >= 0; i = previous[static_cast<std::size_t>(i)]) {
      kept[static_cast<std::size_t>(i)] = true;
    }
    return kept;
  }

  // `live` needs size(), operator[], erase(begin() + i) and insert(begin() + i, item).
  template <class Live, class T>
  static void Sync(Live& live, const std::vector<T>& target) {
    const std::vector<bool> kept = LongestRunInTargetOrder(live, target);
    for (std::size_t i = live.size(); i-- > 0;) {
      if (!kept[i]) live.erase(live.begin() + static_cast<long>(i));
    }
    for (std::size_t t = 0; t < target.size(); ++t) {
      if (t >= live.size() || !(live[t] == target[t])) {
        live.insert(live.begin() + static_cast<long>(t), target[t]);
      }
    }
  }
};

}  // namespace lumora::core

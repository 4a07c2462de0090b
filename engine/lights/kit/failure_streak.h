// Counts a writer's failed sends in a row over one link, so the link is reported as failing once,
// at the count's failure, and not at the first lost write. A delivered send, or a failure over
// another link, starts the count again. Kept under the writer's lock.
#pragma once

namespace lumora::lights::kit {

template <class Link>
class FailureStreak {
 public:
  explicit FailureStreak(int failures_before_failing) : threshold_(failures_before_failing) {}

  void Delivered() {
    link_ = Link{};
    count_ = 0;
  }
  // True exactly at the failure that reaches the count.
  bool Failed(const Link& link) {
    count_ = link_ == link ? count_ + 1 : 1;
    link_ = link;
    return count_ == threshold_;
  }

 private:
  const int threshold_;
  Link link_{};
  int count_ = 0;
};

}  // namespace lumora::lights::kit

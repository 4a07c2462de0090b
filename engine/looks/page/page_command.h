// A command the Looks page offers: the operation it runs, made on first use and then kept. The
// commands add no guard of their own; each operation checks whether the page is busy itself.
#pragma once

#include <functional>
#include <utility>

#include "engine/base/runtime/task.h"

namespace lumora::looks {

template <class Signature>
class PageCommand;

template <class R, class... Args>
class PageCommand<R(Args...)> {
 public:
  explicit PageCommand(std::function<R(Args...)> run) : run_(std::move(run)) {}
  R Execute(Args... args) const { return run_(std::forward<Args>(args)...); }

 private:
  std::function<R(Args...)> run_;
};

using SyncCommand = PageCommand<void()>;
using AsyncCommand = PageCommand<core::Task<void>()>;

}  // namespace lumora::looks

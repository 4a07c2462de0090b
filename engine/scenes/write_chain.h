// Writes that must run strictly one after another, in the order they were appended: each link
// waits for the one before it. A link that is dropped unfinished ends as cancelled, so the chain
// never stalls behind it.
#pragma once

#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/task.h"

namespace lumora::scenes {

class WriteChain {
 public:
  class Link {
   public:
    Link(core::Completion<> previous, core::Completion<> own)
        : previous_(std::move(previous)), own_(std::move(own)) {}
    Link(Link&& o) noexcept : previous_(o.previous_), own_(std::exchange(o.own_, std::nullopt)) {}
    Link& operator=(Link&&) = delete;
    Link(const Link&) = delete;
    ~Link();

    // The previous link's failure, or null.
    core::Task<std::exception_ptr> WaitPrevious() const;
    void Done();
    void Failed(std::exception_ptr error);

   private:
    core::Completion<> previous_;
    std::optional<core::Completion<>> own_;
  };

  WriteChain();
  // The new link is the chain's tail from now on.
  Link Append();
  // The latest link's completion.
  core::Completion<> Tail() const;

 private:
  mutable std::mutex mu_;
  core::Completion<> tail_;
};

// Waits for a completion; its failure, or null.
core::Task<std::exception_ptr> FailureOf(core::Completion<> completion);

// "<type> -- <message>" of a failure, as the scene trace lines show it.
std::string FailureText(const std::exception_ptr& error);

}  // namespace lumora::scenes

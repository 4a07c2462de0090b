// The wrapper every C export runs its work through: a failure is logged as one Error line in
// "seam" ("<name> failed: <error>"), sent as an error report tagged "seam.export" while error
// reporting runs, and the export's fallback is returned, so that nothing ever crosses into the
// app.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace lumora::capi {

class Guard {
 public:
  template <class Work>
  static void Run(std::string_view name, Work&& work) noexcept {
    try {
      std::forward<Work>(work)();
    } catch (...) {
      Report(name, std::current_exception());
    }
  }

  // Also calls `on_failure` with the error after reporting it.
  template <class Work, class OnFailure>
  static void Run(std::string_view name, Work&& work, OnFailure&& on_failure) noexcept {
    try {
      std::forward<Work>(work)();
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      Report(name, error);
      try {
        std::forward<OnFailure>(on_failure)(error);
      } catch (...) {
        Report(std::string(name) + " (failure handler)", std::current_exception());
      }
    }
  }

  template <class T, class Work>
  static T Value(std::string_view name, Work&& work, T fallback) noexcept {
    try {
      return static_cast<T>(std::forward<Work>(work)());
    } catch (...) {
      Report(name, std::current_exception());
      return fallback;
    }
  }

  // After a failure, the result of `neutral`; null when that fails too.
  template <class Work, class Neutral>
  static char* Nint(std::string_view name, Work&& work, Neutral&& neutral) noexcept {
    try {
      return std::forward<Work>(work)();
    } catch (...) {
      Report(name, std::current_exception());
    }
    try {
      return std::forward<Neutral>(neutral)();
    } catch (...) {
      Report(std::string(name) + " (neutral)", std::current_exception());
      return nullptr;
    }
  }

  static void Report(std::string_view name, std::exception_ptr error) noexcept;

  // The error's type and message: "std::runtime_error: disk full".
  static std::string Describe(std::exception_ptr error);
};

}  // namespace lumora::capi

// Fire-and-forget applies of the C interface: the export returns at once while the change (or a
// scene request) runs on the engine's pool; a failure is logged and reported there.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/task.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/core/model/i_light_controller.h"
#include "engine/scenes/presets/preset_service.h"
#include "engine/scenes/scene_records.h"

namespace lumora::capi {

struct LightApply {
  // What runs with an apply's result: a callable of up to a weak pointer and two words is kept
  // inline, so that a write allocates nothing for it on the caller's thread (std::function keeps
  // only two words); a bigger one is boxed on the heap. Move-only; may be empty.
  class ResultHandler {
   public:
    ResultHandler() noexcept = default;
    ResultHandler(std::nullptr_t) noexcept {}  // NOLINT(google-explicit-constructor)
    template <class F>
    requires(!std::is_same_v<std::decay_t<F>, ResultHandler> &&
             std::is_invocable_v<std::decay_t<F>&, const core::ApplyResult&>)
        ResultHandler(F&& f) {  // NOLINT(google-explicit-constructor)
      using Fn = std::decay_t<F>;
      if constexpr (kFits<Fn>) {
        Emplace<Fn>(std::forward<F>(f));
      } else {
        Emplace<Boxed<Fn>>(Boxed<Fn>{std::make_unique<Fn>(std::forward<F>(f))});
      }
    }
    ResultHandler(ResultHandler&& o) noexcept : ops_(std::exchange(o.ops_, nullptr)) {
      if (ops_ != nullptr) ops_->relocate(o.storage_, storage_);
    }
    ResultHandler& operator=(ResultHandler&& o) noexcept {
      if (this != &o) {
        Reset();
        ops_ = std::exchange(o.ops_, nullptr);
        if (ops_ != nullptr) ops_->relocate(o.storage_, storage_);
      }
      return *this;
    }
    ResultHandler(const ResultHandler&) = delete;
    ResultHandler& operator=(const ResultHandler&) = delete;
    ~ResultHandler() { Reset(); }

    explicit operator bool() const noexcept { return ops_ != nullptr; }
    void operator()(const core::ApplyResult& result) { ops_->call(storage_, result); }

   private:
    static constexpr std::size_t kInline = 4 * sizeof(void*);
    template <class Fn>
    static constexpr bool kFits =
        sizeof(Fn) <= kInline &&
        alignof(Fn) <= alignof(std::max_align_t) && std::is_nothrow_move_constructible_v<Fn>;
    template <class Fn>
    struct Boxed {
      std::unique_ptr<Fn> fn;
      void operator()(const core::ApplyResult& result) { (*fn)(result); }
    };
    struct Ops {
      void (*call)(void* fn, const core::ApplyResult& result);
      // Moves the callable from `from` into `to` and ends the one left behind.
      void (*relocate)(void* from, void* to) noexcept;
      void (*destroy)(void* fn) noexcept;
    };
    template <class Fn>
    static constexpr Ops kOps{
        .call = [](void* fn, const core::ApplyResult& result) { (*static_cast<Fn*>(fn))(result); },
        .relocate =
            [](void* from, void* to) noexcept {
              ::new (to) Fn(std::move(*static_cast<Fn*>(from)));
              static_cast<Fn*>(from)->~Fn();
            },
        .destroy = [](void* fn) noexcept { static_cast<Fn*>(fn)->~Fn(); },
    };
    template <class Fn, class Arg>
    void Emplace(Arg&& arg) {
      ::new (static_cast<void*>(storage_)) Fn(std::forward<Arg>(arg));
      ops_ = &kOps<Fn>;
    }
    void Reset() noexcept {
      if (ops_ != nullptr) std::exchange(ops_, nullptr)->destroy(storage_);
    }

    const Ops* ops_ = nullptr;
    alignas(std::max_align_t) unsigned char storage_[kInline];
  };

  // Applies the intent through the user actions; a step of a drag (no power, tone or shape in
  // the intent) counts as continuous. `on_result` may be empty.
  // The apply is one of `tasks`, started on `executor`; none starts once their disposal began.
  static void Fire(core::TaskScope& tasks, const core::Executor& executor,
                   const std::shared_ptr<core::ILightController>& controller,
                   core::LightIntent&& intent, ResultHandler&& on_result);

  // Applies the preset (power on, as a user action) and then runs `on_done`; a failure of either
  // is reported as the work "apply a preset".
  static void FirePreset(core::TaskScope& tasks, const core::Executor& executor,
                         scenes::PresetService& presets, const scenes::PresetDefinition& preset,
                         std::shared_ptr<core::ILightController> controller,
                         std::function<void()> on_done);
  using ReportHandler = std::function<void(const scenes::SceneApplyReport& report)>;

  // Waits for the scene request `done`, then hands its report to `on_report`. A failure of
  // either is an Error line in "scenes" ("apply failed for <id>: <error>") and an error report
  // of the work "apply a scene". The answer completes after that, never with a failure.
  static core::Completion<> FireScene(core::TaskScope& tasks, const core::Executor& executor,
                                      std::string scene_id,
                                      core::Completion<scenes::SceneApplyReport> done,
                                      ReportHandler on_report);
};

}  // namespace lumora::capi

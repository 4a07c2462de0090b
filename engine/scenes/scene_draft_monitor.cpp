/*
 * Queues one row's backlight writes through a chain. WriteAsync appends its link during the call
 * itself, so writes run in call order whenever their tasks start; the coroutine waits for the link
 * before it, writes, then ends its own link. DrainAsync waits on the tail as it was when called.
 */
#include "engine/scenes/scene_draft_monitor.h"

#include "engine/core/model/argument_error.h"
#include "engine/core/model/unicode_text.h"

namespace lumora::scenes {
namespace {

core::Task<void> WriteInChain(std::shared_ptr<ISceneMonitors> monitors, std::string light_id,
                              double level, core::CancellationToken cancellation,
                              WriteChain::Link link) {
  co_await link.WaitPrevious();
  try {
    co_await monitors->SetBacklightAsync(std::move(light_id), level, cancellation);
  } catch (...) {
    // The link is ended on failure too, so the write behind it can go on, while the rethrow still
    // gives this caller the error.
    link.Failed(std::current_exception());
    throw;
  }
  link.Done();
}

core::Task<void> Drain(core::Completion<> tail) { co_await FailureOf(std::move(tail)); }

}  // namespace

SceneDraftMonitor::SceneDraftMonitor(std::shared_ptr<ISceneMonitors> monitors, std::string light_id,
                                     double level)
    : monitors_(std::move(monitors)), light_id_(std::move(light_id)), level_(level) {
  if (!monitors_) throw core::ArgumentNullError("monitors");
  if (core::IsUnicodeBlank(light_id_)) throw core::ArgumentError("lightId", "A light id is required.");
}

core::Task<void> SceneDraftMonitor::WriteAsync(core::CancellationToken cancellation, double level) {
  return WriteInChain(monitors_, light_id_, level, std::move(cancellation), chain_.Append());
}

core::Task<void> SceneDraftMonitor::DrainAsync() const { return Drain(chain_.Tail()); }

}  // namespace lumora::scenes

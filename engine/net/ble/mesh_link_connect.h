// A link connect that disposal does not wait for: the bridge's connect takes no cancellation and
// may wait for its own time-out, so it runs apart and a link that arrives too late is let go.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/spawn.h"
#include "engine/base/runtime/task.h"
#include "engine/net/ble/mesh_transport.h"

namespace lumora::net {

enum class MeshLinkRole { kProxy, kProvisioning };

// OperationCanceled when `token` fires first; the late link is then disposed on arrival.
core::Task<std::shared_ptr<IGattProxyLink>> ConnectMeshLinkAsync(
    std::shared_ptr<IMeshTransport> transport, std::string device_id, MeshLinkRole role,
    core::Executor executor, core::CancellationToken token);

// The same for any link `connect` makes (`Link` has Dispose); `what` names the task apart.
template <class Link>
core::Task<std::shared_ptr<Link>> ConnectApartAsync(
    std::function<core::Task<std::shared_ptr<Link>>()> connect, core::Executor executor,
    core::CancellationToken token, std::string what) {
  struct Slot {
    std::mutex mu;
    bool abandoned = false;
    std::shared_ptr<Link> link;
    std::exception_ptr error;
    core::Completion<> ready;
  };
  auto slot = std::make_shared<Slot>();
  auto run = [](std::function<core::Task<std::shared_ptr<Link>>()> connect,
                std::shared_ptr<Slot> slot) -> core::Task<void> {
    std::shared_ptr<Link> link;
    std::exception_ptr error;
    try {
      link = co_await connect();
    } catch (...) {
      error = std::current_exception();
    }
    bool drop = false;
    {
      std::lock_guard lock(slot->mu);
      if (slot->abandoned) {
        drop = true;
      } else {
        slot->link = link;
        slot->error = error;
      }
    }
    if (drop && link) link->Dispose();
    slot->ready.TrySetResult();
  };
  core::SpawnDetached(executor, run(std::move(connect), slot), std::move(what));
  bool cancelled = false;
  try {
    co_await slot->ready.Wait(token);
  } catch (const core::OperationCanceled&) {
    cancelled = true;
  }
  std::shared_ptr<Link> link;
  std::exception_ptr error;
  {
    std::lock_guard lock(slot->mu);
    if (cancelled) slot->abandoned = true;
    link = slot->link;
    error = slot->error;
  }
  if (cancelled) {
    if (link) link->Dispose();
    throw core::OperationCanceled();
  }
  if (error) std::rethrow_exception(error);
  co_return link;
}

}  // namespace lumora::net

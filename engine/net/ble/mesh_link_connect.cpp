#include "engine/net/ble/mesh_link_connect.h"

#include <exception>
#include <mutex>
#include <utility>

#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/spawn.h"

namespace lumora::net {
namespace {

struct ConnectSlot {
  std::mutex mu;
  bool abandoned = false;
  std::shared_ptr<IGattProxyLink> link;
  std::exception_ptr error;
  core::Completion<> ready;
};

core::Task<void> RunConnect(std::shared_ptr<IMeshTransport> transport, std::string device_id,
                            MeshLinkRole role, std::shared_ptr<ConnectSlot> slot) {
  std::shared_ptr<IGattProxyLink> link;
  std::exception_ptr error;
  try {
    link = role == MeshLinkRole::kProxy
               ? co_await transport->ConnectProxyAsync(device_id)
               : co_await transport->ConnectForProvisioningAsync(device_id);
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
}

}  // namespace

core::Task<std::shared_ptr<IGattProxyLink>> ConnectMeshLinkAsync(
    std::shared_ptr<IMeshTransport> transport, std::string device_id, MeshLinkRole role,
    core::Executor executor, core::CancellationToken token) {
  auto slot = std::make_shared<ConnectSlot>();
  core::SpawnDetached(executor, RunConnect(std::move(transport), std::move(device_id), role, slot),
                      "mesh link connect");
  bool cancelled = false;
  try {
    co_await slot->ready.Wait(token);
  } catch (const core::OperationCanceled&) {
    cancelled = true;
  }
  std::shared_ptr<IGattProxyLink> link;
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

#include "engine/core/model/light_manager.h"

#include <string>
#include <utility>

#include "engine/core/log/trace.h"
#include "engine/core/model/argument_error.h"
#include "engine/core/model/light_id.h"

namespace lumora::core {

LightManager::LightManager(TraceSink trace)
    : trace_(trace ? std::move(trace) : TraceSink(&Trace::WriteLine)),
      snapshot_(std::make_shared<const LightList>()) {}

void LightManager::Add(std::shared_ptr<ILight> light) {
  if (!light) throw ArgumentNullError("light");
  const std::string id = light->Id();
  if (!LightId::IsKeySafe(id)) {
    trace_("[lights] WARNING: light Id '" + id +
           "' is not settings-key-safe; per-light settings persistence will fail for it. Mint it "
           "via LightId.Safe.");
  }

  std::lock_guard lock(mu_);
  const auto current = Snapshot();
  for (const auto& present : *current) {
    if (present->Id() == id) return;
  }
  auto next = std::make_shared<LightList>(*current);
  next->push_back(light);
  const std::size_t index = next->size() - 1;
  Publish(std::move(next));
  lights_changed_.Raise(LightListChange{LightListChange::Kind::Added, index, std::move(light)});
}

void LightManager::Remove(std::string_view id) {
  std::lock_guard lock(mu_);
  const auto current = Snapshot();
  for (std::size_t i = 0; i < current->size(); ++i) {
    if ((*current)[i]->Id() != id) continue;
    auto next = std::make_shared<LightList>(*current);
    auto removed = (*next)[i];
    next->erase(next->begin() + static_cast<std::ptrdiff_t>(i));
    Publish(std::move(next));
    lights_changed_.Raise(LightListChange{LightListChange::Kind::Removed, i, std::move(removed)});
    return;
  }
}

std::shared_ptr<const LightList> LightManager::Snapshot() const {
  std::lock_guard lock(snapshot_mu_);
  return snapshot_;
}

void LightManager::Publish(std::shared_ptr<const LightList> next) {
  std::shared_ptr<const LightList> old;
  {
    std::lock_guard lock(snapshot_mu_);
    old = std::exchange(snapshot_, std::move(next));
  }
  // `old` may be the last owner of the previous list: it is released outside the pointer lock.
}

}  // namespace lumora::core

/*
 * Presents several providers as one list by walking them in constructor order for each operation.
 * No entries are cached here, so a snapshot holds what the providers report at that moment.
 */
#include "engine/core/links/saved_connection_list.h"

#include "engine/core/model/argument_error.h"

namespace lumora::core {

SavedConnectionList::SavedConnectionList(
    std::vector<std::shared_ptr<IConnectionProvider>> providers)
    : providers_(std::move(providers)) {
  for (const auto& p : providers_) {
    if (!p) throw ArgumentNullError("providers");
  }
}

std::vector<SavedConnection> SavedConnectionList::Snapshot() const {
  std::vector<SavedConnection> all;
  for (const auto& p : providers_) {
    auto some = p->SavedConnections();
    all.insert(all.end(), std::make_move_iterator(some.begin()),
               std::make_move_iterator(some.end()));
  }
  return all;
}

Task<bool> SavedConnectionList::ForgetAsync(std::string id) {
  // Ids are not checked for uniqueness across providers: if two share one, only the earlier
  // provider forgets it.
  for (const auto& p : providers_) {
    if (co_await p->ForgetAsync(id)) co_return true;
  }
  co_return false;
}

Subscription SavedConnectionList::SubscribeChanged(std::function<void()> handler) {
  // All per-provider callbacks share this one handler object, so state inside it is common to
  // them.
  auto shared = std::make_shared<std::function<void()>>(std::move(handler));
  auto subs = std::make_shared<std::vector<Subscription>>();
  for (const auto& p : providers_) {
    subs->push_back(p->SavedConnectionsChanged().Subscribe([shared] { (*shared)(); }));
  }
  // The closure owns the per-provider subscriptions; clearing the vector destroys them together.
  return Subscription([subs] { subs->clear(); });
}

}  // namespace lumora::core

// The base of the light and group view models: every notification goes through the UiNotify
// rule, so a front end can have them delivered on its own thread.
#pragma once

#include <memory>
#include <string>

#include "engine/core/model/ui_notify.h"
#include "engine/base/runtime/event.h"

namespace lumora::core {

class UiBoundViewModel {
 public:
  explicit UiBoundViewModel(UiDispatcher dispatcher = {});
  virtual ~UiBoundViewModel() = default;
  UiBoundViewModel(const UiBoundViewModel&) = delete;
  UiBoundViewModel& operator=(const UiBoundViewModel&) = delete;

  Event<std::string>& PropertyChanged() { return notifier_->changed; }

 protected:
  // Outlives the view model while a handler or a dispatched action still holds it.
  struct Notifier {
    UiDispatcher dispatcher;
    Event<std::string> changed;
    static void Raise(const std::shared_ptr<Notifier>& self, std::string property);
  };

  void OnPropertyChanged(std::string property) { Notifier::Raise(notifier_, std::move(property)); }
  const std::shared_ptr<Notifier>& SharedNotifier() const { return notifier_; }

 private:
  std::shared_ptr<Notifier> notifier_;
};

}  // namespace lumora::core

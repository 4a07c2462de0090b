#include "engine/core/model/ui_bound_view_model.h"

namespace lumora::core {

UiBoundViewModel::UiBoundViewModel(UiDispatcher dispatcher)
    : notifier_(std::make_shared<Notifier>()) {
  notifier_->dispatcher = std::move(dispatcher);
}

void UiBoundViewModel::Notifier::Raise(const std::shared_ptr<Notifier>& self,
                                       std::string property) {
  if (!self->dispatcher) {
    self->changed.Raise(property);
    return;
  }
  UiNotify::Raise(self->dispatcher,
                  [self, property = std::move(property)] { self->changed.Raise(property); });
}

}  // namespace lumora::core

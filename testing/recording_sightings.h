// A sightings collector for tests: keeps every report in order, payload and failure included,
// for any maker's provider tests.
#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/model/light_sightings.h"

namespace lumora::testing {

struct RecordedSighting {
  core::LightBrand brand;
  core::SightingKind kind;
  std::optional<std::string> model;
  core::SightingStage stage;
  std::shared_ptr<const core::SightingPayload> payload;
  std::exception_ptr failure;
  bool usb_only = false;
};

class RecordingSightings final : public core::ILightSightings {
 public:
  void Add(core::LightBrand brand, core::SightingKind kind, std::optional<std::string> model,
           core::SightingStage stage, std::shared_ptr<const core::SightingPayload> payload,
           std::exception_ptr failure, bool usb_only) override {
    std::lock_guard lock(mu_);
    all_.push_back(
        {brand, kind, std::move(model), stage, std::move(payload), std::move(failure), usb_only});
  }
  std::vector<RecordedSighting> All() const {
    std::lock_guard lock(mu_);
    return all_;
  }
  std::size_t Count(core::SightingStage stage) const {
    std::lock_guard lock(mu_);
    std::size_t n = 0;
    for (const auto& s : all_) n += s.stage == stage ? 1 : 0;
    return n;
  }
  void Clear() {
    std::lock_guard lock(mu_);
    all_.clear();
  }

 private:
  mutable std::mutex mu_;
  std::vector<RecordedSighting> all_;
};

}  // namespace lumora::testing

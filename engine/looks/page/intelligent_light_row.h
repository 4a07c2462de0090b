// One light of the Looks page's light list: its name, what the measurement found, whether the
// user leaves it in Looks, whether the page may control it now, its colour and its mark. The
// same row object stays while its light is listed.
#pragma once

#include <optional>
#include <string>

#include "engine/base/runtime/event.h"
#include "engine/looks/face_region.h"
#include "engine/looks/lighting_profile.h"
#include "engine/util/color.h"

namespace lumora::looks {

// Holds the values one listed light shows and reports each real change by property name. Each
// setter compares first, then raises PropertyChanging, stores the value and raises
// PropertyChanged, so a repeated value stays silent.
class IntelligentLightRow {
 public:
  explicit IntelligentLightRow(std::string id) : id_(std::move(id)) {}

  const std::string& Id() const { return id_; }
  const std::string& Name() const { return name_; }
  util::Color DisplayColour() const { return display_colour_; }
  const std::string& Mark() const { return mark_; }
  bool AffectsFace() const { return affects_face_; }
  bool IsMeasured() const { return is_measured_; }
  bool IsIncluded() const { return is_included_; }
  bool CanControl() const { return can_control_; }
  // Returns a reference to the stored value, so a caller that keeps it sees later changes; copy it
  // to compare old with new.
  const std::optional<LightDirection>& Direction() const { return direction_; }
  std::optional<FaceRegion> PrimaryRegion() const { return primary_region_; }

  void SetName(std::string value) { Set(name_, std::move(value), "Name"); }
  void SetDisplayColour(util::Color value) { Set(display_colour_, value, "DisplayColour"); }
  void SetMark(std::string value) { Set(mark_, std::move(value), "Mark"); }
  void SetAffectsFace(bool value) { Set(affects_face_, value, "AffectsFace"); }
  void SetIsMeasured(bool value) { Set(is_measured_, value, "IsMeasured"); }
  void SetIsIncluded(bool value) { Set(is_included_, value, "IsIncluded"); }
  void SetCanControl(bool value) { Set(can_control_, value, "CanControl"); }
  void SetDirection(std::optional<LightDirection> value);
  void SetPrimaryRegion(std::optional<FaceRegion> value) {
    Set(primary_region_, value, "PrimaryRegion");
  }

  // Handlers run inside the setter while the getter still returns the old value.
  core::Event<std::string>& PropertyChanging() { return changing_; }
  core::Event<std::string>& PropertyChanged() { return changed_; }

 private:
  // T is deduced from both the field and the value, so the two types must match exactly.
  template <class T>
  void Set(T& field, T value, const char* name) {
    // For the optional region, two empty values count as equal, so clearing it twice raises
    // nothing.
    if (field == value) return;
    changing_.Raise(std::string(name));
    // Must stay between the two raises: PropertyChanging shows the old value and PropertyChanged
    // the new one.
    field = std::move(value);
    changed_.Raise(std::string(name));
  }

  // Fixed for the row's lifetime; being const, it also rules out assigning one row to another.
  const std::string id_;
  std::string name_{};
  util::Color display_colour_{255, 255, 255, 255};
  std::string mark_{};
  bool affects_face_ = false;
  bool is_measured_ = false;
  bool is_included_ = false;
  bool can_control_ = false;
  std::optional<LightDirection> direction_{};
  std::optional<FaceRegion> primary_region_{};
  core::Event<std::string> changing_;
  core::Event<std::string> changed_;
};

}  // namespace lumora::looks

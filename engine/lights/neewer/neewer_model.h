// What a Neewer light is, from the name it advertises: the catalogue of models by the maker's
// light-type number, the product codes, the name rules and the types that are never driven. All
// data is built once on first use and only read afterwards; every operation is pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/model/light_enums.h"

namespace lumora::neewer {

// How a model is commanded.
enum class NeewerProtocol : int {
  Split = 0,     // brightness and temperature in separate commands
  Combined = 1,  // one CCT command (with green-magenta where supported)
  Infinity = 2,  // the combined commands, addressed to the light's MAC once it is known
};

std::string_view ProtocolName(NeewerProtocol protocol);

struct NeewerModel {
  std::optional<std::string> Name;
  std::pair<double, double> TemperatureRange{3200, 5600};
  std::int32_t LightType = 0;
  core::LightIcon Icon = core::LightIcon::Default;
  bool SupportsColour = false;
  bool SupportsTint = false;
  bool SupportsDimmingCurve = false;
  NeewerProtocol Protocol = NeewerProtocol::Split;

  // A fixed 5600 K light.
  bool IsDaylight() const { return TemperatureRange.first == TemperatureRange.second; }

  friend bool operator==(const NeewerModel&, const NeewerModel&) = default;
  // For diagnostics only.
  std::string ToString() const;

  enum class NameField : int { Name = 0, Nick = 1, Project = 2 };
  struct NameTest {
    NameField Field = NameField::Name;
    std::string Text;
    bool Holds(std::string_view name, std::string_view project, std::string_view nick) const;
  };
  struct NameRule {
    std::int32_t LightType = 0;
    std::vector<NameTest> Tests;
    bool Matches(std::string_view name, std::string_view project, std::string_view nick) const;
  };

  static const std::vector<std::string_view>& Prefixes();
  static const std::vector<NeewerModel>& Models();
  static const std::vector<NameRule>& Rules();
  // Exact, case-sensitive codes to model names.
  static std::optional<std::string_view> ProductCode(std::string_view code);
  static std::size_t ProductCodeCount();
  static bool IsExcluded(std::int32_t light_type);
  static const NeewerModel& Fallback();

  static std::optional<NeewerModel> ForLightType(std::int32_t light_type);
  static bool IsNeewerName(const std::optional<std::string>& name);
  static std::optional<NeewerModel> IdentityFor(const std::optional<std::string>& name);
  static std::string Designation(const std::optional<std::string>& name);
  // Without white space, upper-cased by ASCII rules whatever the locale.
  static std::string Normalise(const std::optional<std::string>& text);
  // None: the light must not be driven.
  static std::optional<NeewerModel> FromName(const std::optional<std::string>& name);
  static std::optional<NeewerModel> DrivenAs(std::optional<std::int32_t> light_type);
  static std::optional<std::int32_t> AppLightType(const std::optional<std::string>& name);
  static std::optional<std::int32_t> Classify(std::string_view name);
  static std::string ProjectName(std::string_view name);
  static NeewerModel WithIcon(NeewerModel model);

  // The raw tables (neewer_catalogue.cpp), read once into the statics above.
  static std::vector<NeewerModel> Catalogue();
  static std::vector<NameRule> NameRules();
  static const std::vector<std::pair<std::string_view, std::string_view>>& ProductCodeTable();

 private:
  static NeewerModel Row(std::int32_t type, std::optional<std::string> name, double min_k,
                         double max_k, bool colour, bool tint, bool curve, NeewerProtocol protocol);
};

}  // namespace lumora::neewer

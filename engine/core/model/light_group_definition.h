// One saved light group: its id, display name and member light ids in membership order. Members
// need not be present; a light that is offline stays listed.
#pragma once

#include <string>
#include <vector>

namespace lumora::core {

struct LightGroupDefinition {
  std::string Id{};
  std::string Name{};
  std::vector<std::string> MemberIds{};

  friend bool operator==(const LightGroupDefinition&, const LightGroupDefinition&) = default;
};

// Where group definitions are kept.
class ILightGroupStore {
 public:
  virtual ~ILightGroupStore() = default;
  // In the order the groups were first saved.
  virtual std::vector<LightGroupDefinition> Load() = 0;
  // Appends the id to the list when new, then writes name and members.
  virtual void Save(const LightGroupDefinition& definition) = 0;
  virtual void Delete(const std::string& group_id) = 0;
};

}  // namespace lumora::core

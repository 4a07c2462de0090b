// The saved lights of a mesh maker as its provider sees them, keyed by light id.
#pragma once

#include <string_view>
#include <vector>

namespace lumora::lights::kit {

template <class Record>
class ILightStore {
 public:
  virtual ~ILightStore() = default;
  virtual std::vector<Record> LoadLights() = 0;
  // Replaces a stored record of the same id; the saved record goes last.
  virtual void Save(const Record& record) = 0;
  virtual void Remove(std::string_view light_id) = 0;
};

}  // namespace lumora::lights::kit

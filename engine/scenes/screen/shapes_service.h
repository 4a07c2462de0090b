// Where the on-screen light's selectable shapes come from. Nothing supplies any yet: the engine's
// own service answers an empty list, so every shape request stays pending.
#pragma once

#include <string>
#include <vector>

namespace lumora::scenes {

struct ScreenShape {
  std::string Key;
  friend bool operator==(const ScreenShape&, const ScreenShape&) = default;
};

class IShapesService {
 public:
  virtual ~IShapesService() = default;
  virtual std::vector<ScreenShape> Shapes() const = 0;
};

class NativeShapesService final : public IShapesService {
 public:
  std::vector<ScreenShape> Shapes() const override { return {}; }
};

}  // namespace lumora::scenes

// The makers' start functions in the order the engine gives them.
#include <QStringList>
#include <type_traits>

#include "app/engine/native_lib.h"

namespace lumora::app {
namespace {

using StartFunction = void (*)();

template <class F>
StartFunction asStart(F function) {
  if constexpr (std::is_same_v<F, StartFunction>) {
    return function;
  } else {
    return nullptr;
  }
}

// The bound start function of that name; only the argument-less lm_start_ functions qualify.
StartFunction startNamed(const NativeFunctionTable& table, const QString& name) {
  if (!name.startsWith(QLatin1String("lm_start_"))) return nullptr;
#define LM_START_NAMED(ret, function, params, guard) \
  if (name == QLatin1String(#function)) return asStart(table.function);
  LM_FUNCTIONS(LM_START_NAMED)
#undef LM_START_NAMED
  return nullptr;
}

// An engine with the per-maker starts but no order of its own starts its makers in this one.
QStringList fixedOrder(NativeLib::MakerStart moment) {
  switch (moment) {
    case NativeLib::MakerStart::launch:
      return {"lm_start_elgato", "lm_start_razer", "lm_start_wled",
              "lm_start_hue",    "lm_start_ha",    "lm_start_tuya"};
    case NativeLib::MakerStart::usbAccess:
      return {"lm_start_litra", "lm_start_elgato_usb"};
    case NativeLib::MakerStart::bluetooth:
      return {"lm_start_amaran", "lm_start_neewer", "lm_start_godox"};
  }
  return {};
}

}  // namespace

std::optional<std::vector<void (*)()>> NativeLib::makerStarts(MakerStart moment) const {
  if (!loaded_) return std::nullopt;
  QStringList names;
  if (table_.lm_start_order != nullptr) {
    checkThread("makerStarts");
    char* lines = table_.lm_start_order(static_cast<int32_t>(moment));
    if (lines == nullptr) return std::nullopt;
    names = take(lines).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  } else if (table_.lm_start_elgato != nullptr) {
    names = fixedOrder(moment);
  } else {
    return std::nullopt;
  }
  std::vector<StartFunction> out;
  for (const QString& name : std::as_const(names)) {
    if (StartFunction start = startNamed(table_, name.trimmed()); start != nullptr) {
      out.push_back(start);
    }
  }
  return out;
}

}  // namespace lumora::app

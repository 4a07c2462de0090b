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

}  // namespace

std::optional<std::vector<void (*)()>> NativeLib::makerStarts(MakerStart moment) const {
  if (!loaded_ || table_.lm_start_order == nullptr) return std::nullopt;
  checkThread("makerStarts");
  char* lines = table_.lm_start_order(static_cast<int32_t>(moment));
  if (lines == nullptr) return std::nullopt;
  std::vector<StartFunction> out;
  for (const QString& name : take(lines).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    if (StartFunction start = startNamed(table_, name.trimmed()); start != nullptr) {
      out.push_back(start);
    }
  }
  return out;
}

}  // namespace lumora::app

// libFuzzer target for the Looks snapshot as the app reads it: whatever the bytes, the reader
// gives a snapshot or an error that names what is wrong.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <variant>

#include "app/stores/lighting_snapshot.h"
#include "testing/fuzz/fuzz_kit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const auto decoded = lumora::app::LightingSnapshot::decode(text);
  if (const QString* error = std::get_if<QString>(&decoded)) lumora::fuzz::Check(!error->isEmpty());
  return 0;
}

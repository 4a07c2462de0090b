// A crash record of the spool read back at the next launch, and the three texts the engine's
// crash capture takes from it.
#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace lumora::app {

struct CrashRecord {
  struct Module {
    uint64_t base = 0;
    QString path;
  };
  int signal = 0;
  int code = 0;
  int32_t pid = 0;
  int64_t thread = 0;
  std::chrono::system_clock::time_point started;
  std::chrono::system_clock::time_point crashed;
  uint64_t address = 0;
  bool consent = false;
  QString build;
  uint64_t pc = 0;
  std::vector<uint64_t> frames;
  std::vector<Module> modules;

  // None for a text that is not a whole record (no magic line, no "end", a bad field).
  static std::optional<CrashRecord> parse(const QByteArray& text);
};

struct CrashTexts {
  QString title;
  QString reason;
  QString detail;
  friend bool operator==(const CrashTexts&, const CrashTexts&) = default;
};

// A frame's symbol in this process: the object's path and the address's offset from the
// object's load base in; "name+0x12" or none.
using CrashSymboliser = std::function<std::optional<QString>(const QString& path, uint64_t offset)>;

// Symbols through dladdr for objects this process has loaded from the same path.
std::optional<QString> SymboliseLoaded(const QString& path, uint64_t offset);

// The stack text is cut after this many UTF-8 bytes.
inline constexpr qsizetype kCrashStackLimit = 16384;

QString CrashSignalName(int signal);
// "MetricKit crash (signal 11)", the termination reason, and "build …" over the stack.
CrashTexts BuildCrashTexts(const CrashRecord& record, const CrashSymboliser& symbolise);
// The stack as one line per frame, from the interrupted frame on.
QString CrashStackText(const CrashRecord& record, const CrashSymboliser& symbolise);
// At most kCrashStackLimit bytes of UTF-8, then "…".
QString CutCrashStack(const QString& stack);

}  // namespace lumora::app

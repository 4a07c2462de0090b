/*
 * Turns the text of a crash record into a title, a reason and a detail. CrashRecord::parse checks
 * the first and last lines, then fills a record key by key, and one malformed known value discards
 * the whole text. BuildCrashTexts names signal and code and puts the stack from CrashStackText,
 * shortened by CutCrashStack, under the build. CrashStackText reduces each address to a module and
 * an offset, because load addresses differ from one process to the next. SymboliseLoaded adds that
 * offset to the base the same file has in the running process and looks the symbol up there.
 */
#include "app/platform/crash_report.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <link.h>
#include <signal.h>
#include <unistd.h>

#include <QFileInfo>
#include <QHash>
#include <QList>
#include <algorithm>
#include <cstdlib>

#include "app/platform/crash_handler.h"

namespace lumora::app {
namespace {

// Expects seconds, a dot and exactly nine digits, as PutTime writes them. "1.5" is refused: read
// as a plain number its fraction would mean 5 ns, not half a second.
std::optional<std::chrono::system_clock::time_point> parseTime(const QByteArray& text) {
  const qsizetype dot = text.indexOf('.');
  if (dot <= 0 || text.size() - dot - 1 != 9) return std::nullopt;
  bool okS = false, okN = false;
  const qlonglong s = text.left(dot).toLongLong(&okS);
  const qlonglong ns = text.mid(dot + 1).toLongLong(&okN);
  if (!okS || !okN || s < 0) return std::nullopt;
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(s) + std::chrono::nanoseconds(ns)));
}

// The prefix is required, so "12345" is refused although its digits would be valid hex.
std::optional<uint64_t> parseHex(const QByteArray& text) {
  if (!text.startsWith("0x")) return std::nullopt;
  bool ok = false;
  const qulonglong v = text.mid(2).toULongLong(&ok, 16);
  if (!ok) return std::nullopt;
  return v;
}

// The SI_ codes mean the same for every signal and are checked first. The others overlap, so the
// signal must decide: 1 is SEGV_MAPERR for SIGSEGV but FPE_INTDIV for SIGFPE. A code without a
// name here is shown as its number.
QString codeName(int signal, int code) {
  switch (code) {
    case SI_USER:
      return QStringLiteral("SI_USER");
    case SI_TKILL:
      return QStringLiteral("SI_TKILL");
    case SI_QUEUE:
      return QStringLiteral("SI_QUEUE");
    default:
      break;
  }
  if (signal == SIGSEGV) {
    if (code == SEGV_MAPERR) return QStringLiteral("SEGV_MAPERR");
    if (code == SEGV_ACCERR) return QStringLiteral("SEGV_ACCERR");
  } else if (signal == SIGBUS) {
    if (code == BUS_ADRALN) return QStringLiteral("BUS_ADRALN");
    if (code == BUS_ADRERR) return QStringLiteral("BUS_ADRERR");
    if (code == BUS_OBJERR) return QStringLiteral("BUS_OBJERR");
  } else if (signal == SIGILL) {
    if (code == ILL_ILLOPC) return QStringLiteral("ILL_ILLOPC");
    if (code == ILL_ILLOPN) return QStringLiteral("ILL_ILLOPN");
    if (code == ILL_PRVOPC) return QStringLiteral("ILL_PRVOPC");
  } else if (signal == SIGFPE) {
    if (code == FPE_INTDIV) return QStringLiteral("FPE_INTDIV");
    if (code == FPE_INTOVF) return QStringLiteral("FPE_INTOVF");
    if (code == FPE_FLTDIV) return QStringLiteral("FPE_FLTDIV");
  }
  return QStringLiteral("code ") + QString::number(code);
}

QString hex(uint64_t v) { return QStringLiteral("0x") + QString::number(v, 16); }

// The objects this process has loaded, by canonical path, with the address their first
// mapping starts at (the base a crash record names).
QHash<QString, uint64_t> loadedBases() {
  QHash<QString, uint64_t> out;
  ::dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto& map = *static_cast<QHash<QString, uint64_t>*>(data);
        // Looks for the lowest loadable segment, as the object's first mapping begins there. The
        // maximum value means that none was found.
        uint64_t lowest = UINT64_MAX;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          if (info->dlpi_phdr[i].p_type == PT_LOAD && info->dlpi_phdr[i].p_vaddr < lowest) {
            lowest = info->dlpi_phdr[i].p_vaddr;
          }
        }
        if (lowest == UINT64_MAX) return 0;
        const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
        QString name = QString::fromLocal8Bit(info->dlpi_name);
        // The loader reports the main program with an empty name; the link resolves to its real
        // path.
        if (name.isEmpty()) name = QStringLiteral("/proc/self/exe");
        const QString canonical = QFileInfo(name).canonicalFilePath();
        // Mappings start on page boundaries, so the segment address is rounded down: with
        // 4096-byte pages, 0x1234 becomes 0x1000. Objects with no file behind them, such as the
        // vdso, have no canonical path and are left out.
        if (!canonical.isEmpty()) map.insert(canonical, info->dlpi_addr + (lowest & ~(page - 1)));
        return 0;
      },
      &out);
  return out;
}

}  // namespace

std::optional<CrashRecord> CrashRecord::parse(const QByteArray& text) {
  // The shortest text that passes has the magic line, "end" and the empty rest, hence at least
  // three elements.
  const QList<QByteArray> lines = text.split('\n');
  // The last element is what follows the final line feed: empty for a whole record.
  if (lines.size() < 3 || lines.first() != crash::kRecordMagic || !lines.last().isEmpty() ||
      lines[lines.size() - 2] != "end") {
    return std::nullopt;
  }
  CrashRecord r;
  bool haveSignal = false, havePid = false, haveStarted = false, haveCrashed = false;
  // Leaves out the magic line at the front, and "end" and the empty element at the back.
  for (qsizetype i = 1; i < lines.size() - 2; ++i) {
    const QByteArray& line = lines[i];
    const qsizetype space = line.indexOf(' ');
    // A line without a space is a key with an empty value, which the number, time and address keys
    // then reject.
    const QByteArray key = space < 0 ? line : line.left(space);
    const QByteArray value = space < 0 ? QByteArray() : line.mid(space + 1);
    // Stays true for a key that no branch knows, so such a line does no harm.
    bool ok = true;
    if (key == "signal") {
      r.signal = value.toInt(&ok);
      haveSignal = ok;
    } else if (key == "code") {
      r.code = value.toInt(&ok);
    } else if (key == "pid") {
      r.pid = value.toInt(&ok);
      havePid = ok;
    } else if (key == "thread") {
      r.thread = value.toLongLong(&ok);
    } else if (key == "started" || key == "crashed") {
      const auto t = parseTime(value);
      ok = t.has_value();
      if (ok && key == "started") {
        r.started = *t;
        haveStarted = true;
      } else if (ok) {
        r.crashed = *t;
        haveCrashed = true;
      }
    } else if (key == "address" || key == "pc" || key == "frame") {
      const auto v = parseHex(value);
      ok = v.has_value();
      if (ok && key == "address") r.address = *v;
      if (ok && key == "pc") r.pc = *v;
      if (ok && key == "frame") r.frames.push_back(*v);
    } else if (key == "consent") {
      ok = value == "0" || value == "1";
      r.consent = value == "1";
    } else if (key == "build") {
      r.build = QString::fromUtf8(value);
    } else if (key == "module") {
      const qsizetype gap = value.indexOf(' ');
      const auto base = parseHex(gap < 0 ? value : value.left(gap));
      // Base and path must both be there. The split is at the first space only, so later spaces
      // stay in the path.
      ok = base.has_value() && gap > 0;
      if (ok) r.modules.push_back({*base, QString::fromUtf8(value.mid(gap + 1))});
    }
    // Lines of later versions are passed over.
    if (!ok) return std::nullopt;
  }
  // Only these four are required. Other fields keep their defaults when their line is absent, so
  // consent counts as not given.
  if (!haveSignal || !havePid || !haveStarted || !haveCrashed) return std::nullopt;
  return r;
}

std::optional<QString> SymboliseLoaded(const QString& path, uint64_t offset) {
  // Built at the first call and kept, so an object loaded later is not found. Keys are canonical
  // paths, and a path spelled differently gives no symbol.
  static const QHash<QString, uint64_t> bases = loadedBases();
  const auto it = bases.find(path);
  if (it == bases.end()) return std::nullopt;
  Dl_info info{};
  const auto address = reinterpret_cast<void*>(static_cast<uintptr_t>(it.value() + offset));
  // dladdr can succeed by finding the object alone; the symbol name is then null.
  if (::dladdr(address, &info) == 0 || info.dli_sname == nullptr) return std::nullopt;
  int status = 0;
  // Fails with a non-zero status for plain C names such as "abort", which are then used as they
  // are.
  char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
  QString name =
      QString::fromUtf8(status == 0 && demangled != nullptr ? demangled : info.dli_sname);
  // The demangler allocates with malloc. The name has been copied into the QString by now, and
  // free accepts null.
  std::free(demangled);
  const auto from = reinterpret_cast<uintptr_t>(info.dli_saddr);
  // The distance is counted from the start of the symbol, not of the module: four bytes into abort
  // gives "abort+0x4".
  return name + QStringLiteral("+") + hex(reinterpret_cast<uintptr_t>(address) - from);
}

QString CrashSignalName(int signal) {
  switch (signal) {
    case SIGSEGV:
      return QStringLiteral("SIGSEGV");
    case SIGBUS:
      return QStringLiteral("SIGBUS");
    case SIGILL:
      return QStringLiteral("SIGILL");
    case SIGFPE:
      return QStringLiteral("SIGFPE");
    case SIGABRT:
      return QStringLiteral("SIGABRT");
    default:
      return QStringLiteral("signal ") + QString::number(signal);
  }
}

QString CrashStackText(const CrashRecord& record, const CrashSymboliser& symbolise) {
  // The first frames are the handler's own; the stack starts at the interrupted instruction.
  std::vector<uint64_t> frames;
  // Everything before the first frame equal to pc is dropped. If no frame matches, pc goes in
  // front and all frames stay; a pc of 0 means it was not known and adds no line.
  auto at = std::find(record.frames.begin(), record.frames.end(), record.pc);
  if (at != record.frames.end()) {
    frames.assign(at, record.frames.end());
  } else {
    if (record.pc != 0) frames.push_back(record.pc);
    frames.insert(frames.end(), record.frames.begin(), record.frames.end());
  }
  QString out;
  for (size_t i = 0; i < frames.size(); ++i) {
    const uint64_t a = frames[i];
    const CrashRecord::Module* module = nullptr;
    // A record holds only module bases, so the highest base not above the address wins, in
    // whatever order the modules are listed. For 0x7f0000100042, base 0x7f0000100000 beats
    // 0x7f0000000000 and leaves offset 0x42. Below every base there is no module, and the line
    // ends after the address.
    for (const CrashRecord::Module& m : record.modules) {
      if (m.base <= a && (module == nullptr || m.base > module->base)) module = &m;
    }
    out += QLatin1Char('#') + QString::number(i) + QLatin1Char(' ') + hex(a);
    if (module != nullptr) {
      const uint64_t offset = a - module->base;
      out += QLatin1Char(' ') + QFileInfo(module->path).fileName() + QLatin1Char('+') + hex(offset);
      if (symbolise) {
        if (const auto symbol = symbolise(module->path, offset)) out += QLatin1Char(' ') + *symbol;
      }
    }
    out += QLatin1Char('\n');
  }
  return out;
}

QString CutCrashStack(const QString& stack) {
  const QByteArray utf8 = stack.toUtf8();
  // The limit counts UTF-8 bytes, not characters. A text of exactly the limit is returned
  // unchanged, without the ellipsis.
  if (utf8.size() <= kCrashStackLimit) return stack;
  // A character cut in two at the end decodes as one replacement character.
  return QString::fromUtf8(utf8.left(kCrashStackLimit)) + QChar(0x2026);
}

CrashTexts BuildCrashTexts(const CrashRecord& record, const CrashSymboliser& symbolise) {
  CrashTexts t;
  t.title = QStringLiteral("MetricKit crash (signal ") + QString::number(record.signal) +
            QStringLiteral(")");
  t.reason = CrashSignalName(record.signal) + QStringLiteral(" (") +
             codeName(record.signal, record.code) + QStringLiteral(")");
  // A fault the kernel raised has an address worth naming; a sent signal has none.
  const bool fault = record.code > 0 && (record.signal == SIGSEGV || record.signal == SIGBUS ||
                                         record.signal == SIGILL || record.signal == SIGFPE);
  // Sent signals have codes of 0 or below, such as SI_USER and SI_TKILL, so the test for a
  // positive code keeps them out.
  if (fault) t.reason += QStringLiteral(" at ") + hex(record.address);
  // The limit applies to the stack alone; the build line comes on top of it.
  t.detail = QStringLiteral("build ") + record.build + QLatin1Char('\n') +
             CutCrashStack(CrashStackText(record, symbolise));
  return t;
}

}  // namespace lumora::app

// What crash diagnostics adds to the app's launch: installing the fatal-signal handler (once per
// process, so a single timed run), and one pass over a spool of 20 records of a realistic size
// (40 frames, the modules this process has loaded), read, symbolised and handed to a capture
// that returns at once. The app's start without them is app_bench's figure.
#include <benchmark/benchmark.h>
#include <link.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <vector>

#include "app/platform/crash_diagnostics.h"
#include "app/platform/crash_handler.h"

namespace {

using namespace lumora::app;

QByteArray RealisticRecord(int32_t pid) {
  std::vector<std::pair<uintptr_t, QByteArray>> modules;
  ::dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        // The callback is a plain C function pointer and can capture nothing, so the list comes in
        // through the data pointer.
        auto& out = *static_cast<std::vector<std::pair<uintptr_t, QByteArray>>*>(data);
        QByteArray name = info->dlpi_name;
        // Keeps modules with an absolute path. The main program, listed with an empty name, and
        // the kernel's vdso have no file path here and are left out.
        if (name.startsWith('/')) out.emplace_back(info->dlpi_addr, name);
        return 0;
      },
      &modules);
  QByteArray text = QByteArray(crash::kRecordMagic) + "\nsignal 11\ncode 1\npid " +
                    QByteArray::number(pid) +
                    "\nthread 1\nstarted 1700000000.000000000\ncrashed 1700000100.000000000\n"
                    "address 0x0\nconsent 1\nbuild bench\npc 0x" +
                    QByteArray::number(qulonglong(modules.front().first + 0x1000), 16) + "\n";
  // Spreads the frames over the modules in turn, each 16 bytes further on: with three modules,
  // frame 4 falls in module 1 at its base + 0x1040.
  for (int i = 0; i < 40; ++i) {
    const auto& m = modules[static_cast<size_t>(i) % modules.size()];
    text += "frame 0x" + QByteArray::number(qulonglong(m.first + 0x1000 + 16 * i), 16) + "\n";
  }
  for (const auto& [base, path] : modules) {
    text += "module 0x" + QByteArray::number(qulonglong(base), 16) + " " + path + "\n";
  }
  return text + "end\n";
}

void BM_CrashHandlerSetup(benchmark::State& state) {
  QTemporaryDir dir;
  for (auto _ : state) {
    QString failure;
    if (!crash::Install(dir.filePath("Crashes"), QStringLiteral("bench"), &failure)) {
      state.SkipWithError(failure.toUtf8().constData());
    }
  }
}
// Installing is once per process.
BENCHMARK(BM_CrashHandlerSetup)->Iterations(1)->Unit(benchmark::kMicrosecond);

void BM_SpoolOf20Records(benchmark::State& state) {
  QTemporaryDir dir;
  std::vector<QByteArray> records;
  // The records differ only in their pids, 1000 to 1019, all four digits long, so they have the
  // same size and the first one's stands for all in record_bytes.
  for (int i = 0; i < 20; ++i) records.push_back(RealisticRecord(1000 + i));
  CrashSpoolPass pass;
  pass.dir = dir.path();
  // The clock's epoch, which lies before the crash time written in the records.
  pass.consentSince = std::chrono::system_clock::time_point{};
  pass.build = QStringLiteral("bench");
  pass.symbolise = &SymboliseLoaded;
  int64_t sent = 0;
  // Adding up the sizes gives the capture a result that is used after the loop, at next to no
  // cost.
  pass.capture = [&sent](const QString&, const QString&, const QString& detail) {
    sent += detail.size();
    return QString();
  };
  // No record counts as reported already, so all 20 have to go through the capture.
  pass.wasReported = [](int32_t, auto, auto) { return false; };
  for (auto _ : state) {
    // Writing the files is not timed. Opening them for writing truncates what is there, so each
    // pass starts from the same 20 files, 0-1000.crash to 19-1019.crash.
    state.PauseTiming();
    for (size_t i = 0; i < records.size(); ++i) {
      QFile f(dir.filePath(QString("%1-%2.crash").arg(i).arg(1000 + i)));
      f.open(QIODevice::WriteOnly);
      f.write(records[i]);
    }
    state.ResumeTiming();
    const CrashSpoolResult r = ForwardCrashSpool(pass);
    // A pass that forwarded fewer did less work, and its time would look too good.
    if (r.forwarded != 20) state.SkipWithError("not every record was forwarded");
  }
  benchmark::DoNotOptimize(sent);
  state.counters["record_bytes"] = static_cast<double>(records.front().size());
}
BENCHMARK(BM_SpoolOf20Records)->Unit(benchmark::kMillisecond);

// The folder stays empty, so this is the cost of a pass that finds no crash.
void BM_EmptySpool(benchmark::State& state) {
  QTemporaryDir dir;
  CrashSpoolPass pass;
  pass.dir = dir.path();
  pass.capture = [](const QString&, const QString&, const QString&) { return QString(); };
  for (auto _ : state) benchmark::DoNotOptimize(ForwardCrashSpool(pass));
}
BENCHMARK(BM_EmptySpool)->Unit(benchmark::kMicrosecond);

}  // namespace

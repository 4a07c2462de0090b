// The app's fatal-signal handler. It writes one small text record of the crash into a file that
// was opened when it was installed, using only async-signal-safe calls (no allocation, no lock,
// no log), then lets the signal take its default action so the system's core handling sees it.
// Everything else (symbols, texts, forwarding) happens at the next launch (CrashSpool).
#pragma once

#include <QString>

namespace lumora::app::crash {

// The record's first line; a record without its last line "end" is incomplete.
inline constexpr char kRecordMagic[] = "lumora-crash 1";
inline constexpr char kRecordSuffix[] = ".crash";

// Opens this process's record file in `spoolDir` (created 0700; the file 0600, locked while the
// process lives so no other launch takes it for a finished record), pre-opens /proc/self/maps,
// sets an alternate signal stack for the calling thread and installs the handler for SIGSEGV,
// SIGBUS, SIGILL, SIGFPE and SIGABRT. Once per process; false with a reason when it failed.
bool Install(const QString& spoolDir, const QString& build, QString* failure);

// The error-reporting consent written into a record; any thread.
void SetConsent(bool on);

// The record file of this process, empty before Install.
QString RecordPath();

}  // namespace lumora::app::crash

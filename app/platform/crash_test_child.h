// For the crash tests: a test program that finds LUMORA_CRASH_CHILD set is the child that
// crashes. It runs the real crash-diagnostics start over the stub engine (consent scripted with
// LUMORA_STUB_ANSWERS), into LUMORA_CRASH_SPOOL with the defaults file LUMORA_CRASH_DEFAULTS,
// then crashes by a null write ("null") or abort ("abort").
#pragma once

#include <sys/resource.h>

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <cstdlib>

#include "app/platform/crash_diagnostics.h"

namespace lumora::app::testing {

inline constexpr char kCrashChildBuild[] = "test-build";

inline int RunCrashChild(const char* engine) {
  NativeLib lib({engine});
  CrashDiagnostics diagnostics({qEnvironmentVariable("LUMORA_CRASH_SPOOL"),
                                qEnvironmentVariable("LUMORA_CRASH_DEFAULTS"),
                                QString::fromLatin1(kCrashChildBuild)});
  diagnostics.start(lib);
  diagnostics.spoolPass().waitForFinished();
  const QByteArray how = qgetenv("LUMORA_CRASH_CHILD");
  if (how == "null") {
    static volatile int* volatile target = nullptr;
    *target = 1;
  } else if (how == "abort") {
    std::abort();
  }
  return 3;
}

// Starts this program as the child and waits for it; true when it crashed.
inline bool CrashChild(const QByteArray& how, const QString& spool, const QString& defaults,
                       bool consent) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("LUMORA_CRASH_CHILD", how);
  env.insert("LUMORA_CRASH_SPOOL", spool);
  env.insert("LUMORA_CRASH_DEFAULTS", defaults);
  env.insert("LUMORA_STUB_ANSWERS", consent ? "lm_setting_get_bool=1" : "lm_setting_get_bool=0");
  child.setProcessEnvironment(env);
  // The deliberate crash leaves no core file behind.
  child.setChildProcessModifier([] {
    rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
  });
  child.start(QCoreApplication::applicationFilePath(), {});
  return child.waitForFinished(30000) && child.exitStatus() == QProcess::CrashExit;
}

}  // namespace lumora::app::testing

/*
 * Writes a plain-text record of a fatal signal from inside the signal handler. Install first does
 * the work that allocates: it creates and locks the record file, opens the maps file, runs
 * backtrace once and then registers OnFatalSignal. The handler works on g_state alone: the Put
 * functions append to a buffer, which Flush sends to the record descriptor whenever it is full and
 * once more at the end. WriteModules cuts the maps file into lines for TakeMapsLine. Buffer and
 * cursors have no lock, so the entered flag lets a single thread write.
 */
#include "app/platform/crash_handler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace lumora::app::crash {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kMaxFrames = 64;
constexpr int kMaxModules = 512;
constexpr size_t kAltStackSize = 256 * 1024;

// Everything the handler touches is here, set up before it is installed; nothing is allocated
// inside the handler.
struct State {
  int record_fd = -1;
  int maps_fd = -1;
  char build[160] = {};
  timespec started{};
  // SetConsent may store this while the handler interrupts it; sig_atomic_t makes each load and
  // store one indivisible access.
  volatile sig_atomic_t consent = 0;
  // Goes from 0 to 1 once and is never reset, so a process writes at most one record.
  std::atomic<int> entered{0};
  char out[16 * 1024];
  size_t out_len = 0;
  char chunk[4096];
  char line[1024];
  size_t line_len = 0;
  bool line_too_long = false;
  char last_path[512] = {};
  int modules = 0;
  void* frames[kMaxFrames];
};

State g_state;
std::atomic<bool> g_installed{false};
QString g_record_path;
// Kept for the life of the process: the handler may run until it ends.
char* g_alt_stack = nullptr;

// write may take only part of the buffer, so the loop resumes at done. An error other than EINTR
// drops the rest, yet out_len is reset all the same: with a buffer left full, Put would find no
// room and loop for ever.
void Flush() {
  size_t done = 0;
  while (done < g_state.out_len) {
    const ssize_t n = ::write(g_state.record_fd, g_state.out + done, g_state.out_len - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  g_state.out_len = 0;
}

// Copies in pieces, so a text longer than the buffer is fine. It flushes only when more has to go
// into a full buffer; the last bytes therefore stay there until the caller flushes.
void Put(const char* text, size_t len) {
  while (len > 0) {
    if (g_state.out_len == sizeof g_state.out) Flush();
    const size_t room = sizeof g_state.out - g_state.out_len;
    const size_t n = len < room ? len : room;
    std::memcpy(g_state.out + g_state.out_len, text, n);
    g_state.out_len += n;
    text += n;
    len -= n;
  }
}

void Put(const char* text) { Put(text, std::strlen(text)); }

// Digits come out lowest first and are emitted backwards. The do-while makes 0 print as "0", and
// 24 places hold the 20 digits of the largest 64-bit value.
void PutUnsigned(unsigned long long value) {
  char digits[24];
  int i = 0;
  do {
    digits[i++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (i > 0) Put(&digits[--i], 1);
}

void PutSigned(long long value) {
  if (value < 0) {
    Put("-");
    // Negated as unsigned, because the smallest long long has no positive counterpart. For -6 the
    // cast gives 2^64 - 6, and 0 minus that wraps to 6.
    PutUnsigned(0ULL - static_cast<unsigned long long>(value));
  } else {
    PutUnsigned(static_cast<unsigned long long>(value));
  }
}

void PutHex(uintptr_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  char digits[2 * sizeof value];
  int i = 0;
  do {
    digits[i++] = kDigits[value & 0xf];
    value >>= 4;
  } while (value != 0);
  Put("0x");
  while (i > 0) Put(&digits[--i], 1);
}

void PutTime(const timespec& t) {
  PutSigned(t.tv_sec);
  Put(".");
  char frac[9];
  long ns = t.tv_nsec;
  // Filled from the right so that leading zeros stay: 250000 ns becomes "000250000".
  // CrashRecord::parse insists on these nine digits.
  for (int i = 8; i >= 0; --i) {
    frac[i] = static_cast<char>('0' + ns % 10);
    ns /= 10;
  }
  Put(frac, sizeof frac);
}

// Takes lower-case digits without a prefix: "1f" gives 1 * 16 + 15 = 31. Since 0 is also a valid
// result, callers must look at ok to tell it from a bad or empty text.
uintptr_t ParseHex(const char* begin, const char* end, bool* ok) {
  uintptr_t value = 0;
  *ok = begin != end;
  for (const char* p = begin; p != end; ++p) {
    const char c = *p;
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) {
      *ok = false;
      return 0;
    }
    value = value * 16 + static_cast<uintptr_t>(digit);
  }
  return value;
}

// One line of /proc/self/maps: "start-end perms offset dev inode path". The mapping of a file at
// offset 0 is where that object was loaded.
void TakeMapsLine(const char* line, size_t len) {
  if (g_state.modules >= kMaxModules) return;
  const char* end = line + len;
  const char* fields[6];
  const char* p = line;
  // The sixth field is not scanned for its end, so it runs to the end of the line and a path with
  // spaces stays whole.
  for (int f = 0; f < 6; ++f) {
    while (p < end && *p == ' ') ++p;
    fields[f] = p;
    if (f < 5) {
      while (p < end && *p != ' ') ++p;
    }
  }
  // Anonymous mappings have no path, and entries such as [heap] or [stack] do not start with a
  // slash.
  if (fields[5] >= end || *fields[5] != '/') return;
  const char* dash = fields[0];
  while (dash < end && *dash != '-') ++dash;
  bool ok = false;
  const uintptr_t start = ParseHex(fields[0], dash, &ok);
  if (!ok) return;
  const char* offset_end = fields[2];
  while (offset_end < end && *offset_end != ' ') ++offset_end;
  if (ParseHex(fields[2], offset_end, &ok) != 0 || !ok) return;
  const size_t path_len = static_cast<size_t>(end - fields[5]);
  // One byte must remain for the terminating zero, which the strlen below relies on at the next
  // call.
  if (path_len >= sizeof g_state.last_path) return;
  // Maps lines are sorted by address, so comparing with the path written last is enough to skip
  // neighbouring mappings of the same file.
  if (std::strlen(g_state.last_path) == path_len &&
      std::memcmp(g_state.last_path, fields[5], path_len) == 0) {
    return;
  }
  std::memcpy(g_state.last_path, fields[5], path_len);
  g_state.last_path[path_len] = 0;
  ++g_state.modules;
  Put("module ");
  PutHex(start);
  Put(" ");
  Put(fields[5], path_len);
  Put("\n");
}

void WriteModules() {
  if (g_state.maps_fd < 0 || ::lseek(g_state.maps_fd, 0, SEEK_SET) != 0) return;
  for (;;) {
    const ssize_t n = ::read(g_state.maps_fd, g_state.chunk, sizeof g_state.chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Chunks end anywhere in a line. The partial line and its flag therefore live in g_state and
    // carry over to the next read.
    for (ssize_t i = 0; i < n; ++i) {
      const char c = g_state.chunk[i];
      if (c == '\n') {
        if (!g_state.line_too_long) TakeMapsLine(g_state.line, g_state.line_len);
        g_state.line_len = 0;
        g_state.line_too_long = false;
      } else if (g_state.line_len < sizeof g_state.line) {
        g_state.line[g_state.line_len++] = c;
      } else {
        // An overlong line is dropped whole, since a shortened path would name a different file.
        g_state.line_too_long = true;
      }
    }
  }
}

uintptr_t ProgramCounter(void* context) {
  if (context == nullptr) return 0;
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.pc);
#else
  (void)uc;
  return 0;
#endif
}

void OnFatalSignal(int sig, siginfo_t* info, void* context) {
  // The exchange is atomic, so of several threads crashing together exactly one sees 0 and writes.
  if (g_state.entered.exchange(1) != 0) {
    // Another thread is writing the record; its re-raise ends the process. Waiting is bounded
    // so a stuck writer cannot keep this thread here for ever.
    for (int i = 0; i < 50; ++i) {
      // 50 pauses of 100 ms make about five seconds; after that this thread goes on to restore the
      // default action itself.
      timespec pause{0, 100 * 1000 * 1000};
      ::nanosleep(&pause, nullptr);
    }
  } else {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    Put(kRecordMagic);
    Put("\nsignal ");
    PutSigned(sig);
    Put("\ncode ");
    PutSigned(info != nullptr ? info->si_code : 0);
    Put("\npid ");
    PutSigned(::getpid());
    Put("\nthread ");
    PutSigned(static_cast<long long>(::syscall(SYS_gettid)));
    Put("\nstarted ");
    PutTime(g_state.started);
    Put("\ncrashed ");
    PutTime(now);
    Put("\naddress ");
    PutHex(info != nullptr ? reinterpret_cast<uintptr_t>(info->si_addr) : 0);
    Put("\nconsent ");
    Put(g_state.consent != 0 ? "1" : "0");
    Put("\nbuild ");
    Put(g_state.build);
    Put("\npc ");
    PutHex(ProgramCounter(context));
    Put("\n");
    // backtrace was called once at install, so its unwinder is loaded and it allocates no more.
    const int n = ::backtrace(g_state.frames, kMaxFrames);
    for (int i = 0; i < n; ++i) {
      Put("frame ");
      PutHex(reinterpret_cast<uintptr_t>(g_state.frames[i]));
      Put("\n");
    }
    WriteModules();
    // Written last: if the process dies earlier, the reader finds no "end" and refuses the record.
    Put("end\n");
    Flush();
  }
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  // Blocked while this handler runs, so it is delivered, with the default action, on return; a
  // fault would anyway recur when the faulting instruction runs again.
  ::raise(sig);
}

}  // namespace

void SetConsent(bool on) { g_state.consent = on ? 1 : 0; }

QString RecordPath() { return g_installed.load() ? g_record_path : QString(); }

bool Install(const QString& spoolDir, const QString& build, QString* failure) {
  const auto fail = [failure](const QString& why) {
    if (failure != nullptr) *failure = why;
    return false;
  };
  if (g_installed.load()) return fail(QStringLiteral("the crash handler is already installed"));
  if (!QDir().mkpath(spoolDir)) return fail(QStringLiteral("cannot create ") + spoolDir);
  ::chmod(QFile::encodeName(spoolDir).constData(), 0700);
  ::clock_gettime(CLOCK_REALTIME, &g_state.started);
  const QString path =
      QDir(spoolDir).filePath(QString::number(g_state.started.tv_sec) + QLatin1Char('-') +
                              QString::number(::getpid()) + QLatin1String(kRecordSuffix));
  // O_EXCL refuses an existing file instead of overwriting it. The name joins start second and
  // pid, as in "1700000000-4242.crash".
  const int fd =
      ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    return fail(QStringLiteral("cannot create ") + path + QStringLiteral(": ") +
                QString::fromLocal8Bit(std::strerror(errno)));
  }
  // The lock belongs to the open descriptor, which stays open after a successful install, so it
  // lasts until the process ends.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    ::unlink(QFile::encodeName(path).constData());
    return fail(QStringLiteral("cannot lock ") + path);
  }
  // At most 159 bytes are copied into the zeroed array, which leaves a terminating zero for Put.
  const QByteArray buildBytes = build.toUtf8().left(sizeof g_state.build - 1);
  std::memcpy(g_state.build, buildBytes.constData(), static_cast<size_t>(buildBytes.size()));
  // A line break inside the build text would otherwise start a new line of the record and be read
  // as another key.
  for (char& c : g_state.build) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  g_state.record_fd = fd;
  g_state.maps_fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  // Loads the unwinder now, while allocating is still allowed.
  void* warm[4];
  ::backtrace(warm, 4);

  // A thread that overflowed its own stack has no room left to run a handler there. SA_ONSTACK
  // below moves the handler to this memory on the thread that calls Install; alternate stacks are
  // set per thread.
  g_alt_stack = new char[kAltStackSize];
  stack_t alt{};
  alt.ss_sp = g_alt_stack;
  alt.ss_size = kAltStackSize;
  ::sigaltstack(&alt, nullptr);
  struct sigaction action {};
  action.sa_sigaction = &OnFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  ::sigemptyset(&action.sa_mask);
  // All five signals are blocked while the handler runs. If the handler itself faults, the kernel
  // ends the process instead of entering it again.
  for (int sig : kSignals) ::sigaddset(&action.sa_mask, sig);
  for (int sig : kSignals) ::sigaction(sig, &action, nullptr);
  // Set before the flag, so a thread that sees g_installed true in RecordPath also sees the
  // finished path.
  g_record_path = path;
  g_installed.store(true);
  return true;
}

}  // namespace lumora::app::crash

/*
 * Serves a hidraw-like file from a small FUSE file system, so that code under test can open, poll,
 * read and write a real path. One thread runs the FUSE loop and its callbacks: a write is recorded
 * and passed to the responder, and the answers wait in the inbox until their time comes and a read
 * takes them. A second thread wakes pollers when delayed answers fall due. Mounting may fail, so a
 * test has to check Available before it uses the path.
 */
#include "testing/hid/fuse_hidraw_node.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#ifdef LUMORA_HAVE_FUSE3
// Must be defined before the header, which picks its API by it.
#define FUSE_USE_VERSION 35
#include <fuse3/fuse.h>
#endif

namespace lumora::testing {

using Steady = std::chrono::steady_clock;

struct FuseHidrawNode::Impl {
  hid::HidResponder responder;
  std::string reason;
  std::string folder;
  std::string path;
  bool mounted = false;

  // Guards the fields from here to would_block, and poll_handle too.
  mutable std::mutex mu;
  std::condition_variable cv;
  std::deque<std::pair<Steady::time_point, std::vector<std::uint8_t>>> inbox;
  std::vector<std::vector<std::uint8_t>> written;
  std::chrono::milliseconds delay{0};
  // 0 accepts writes, a positive number refuses that many, and a negative one refuses until it is
  // changed.
  int refuse_writes = 0;
  bool hung_up = false;
  int read_error = 0;
  bool stopping = false;
  int polls = 0;
  int would_block = 0;

  std::thread loop;
  std::thread timer;

#ifdef LUMORA_HAVE_FUSE3
  fuse* session = nullptr;
  fuse_pollhandle* poll_handle = nullptr;

  static Impl& Self() { return *static_cast<Impl*>(fuse_get_context()->private_data); }

  // Wakes a poller so that the kernel asks again. Call with `mu` held.
  void NotifyLocked() {
    // A handle serves for one notification and is then destroyed; the next poll brings a new one.
    if (poll_handle != nullptr) {
      fuse_notify_poll(poll_handle);
      fuse_pollhandle_destroy(poll_handle);
      poll_handle = nullptr;
    }
  }

  // Only the front counts, since reports are read in order: one queued with no delay still waits
  // behind an earlier one due in 100 ms.
  bool ReadableLocked() const { return !inbox.empty() && inbox.front().first <= Steady::now(); }

  static int GetAttr(const char* p, struct stat* st, fuse_file_info*) {
    memset(st, 0, sizeof *st);
    if (strcmp(p, "/") == 0) {
      st->st_mode = S_IFDIR | 0755;
      st->st_nlink = 2;
      return 0;
    }
    if (strcmp(p, "/hidraw0") == 0) {
      st->st_mode = S_IFREG | 0666;
      st->st_nlink = 1;
      return 0;
    }
    return -ENOENT;
  }

  static int Open(const char* p, fuse_file_info* fi) {
    if (strcmp(p, "/hidraw0") != 0) return -ENOENT;
    // One report per read and write: no page cache, no offsets.
    fi->direct_io = 1;
    fi->nonseekable = 1;
    return 0;
  }

  static int Read(const char*, char* buffer, size_t size, off_t, fuse_file_info*) {
    Impl& self = Self();
    std::lock_guard lock(self.mu);
    // A hang-up or a set error wins over reports still queued.
    if (self.hung_up) return -EIO;
    if (self.read_error != 0) return -self.read_error;
    // Returning 0 instead would look like the end of the file.
    if (!self.ReadableLocked()) {
      ++self.would_block;
      return -EAGAIN;
    }
    std::vector<std::uint8_t> report = std::move(self.inbox.front().second);
    self.inbox.pop_front();
    const size_t n = std::min(size, report.size());
    memcpy(buffer, report.data(), n);
    return static_cast<int>(n);
  }

  static int Write(const char*, const char* data, size_t size, off_t, fuse_file_info*) {
    Impl& self = Self();
    hid::HidResponder responder;
    std::vector<std::uint8_t> report(data, data + size);
    std::chrono::milliseconds delay{0};
    {
      std::lock_guard lock(self.mu);
      if (self.hung_up) return -ENODEV;
      if (self.refuse_writes != 0) {
        if (self.refuse_writes > 0) --self.refuse_writes;
        return -EAGAIN;
      }
      self.written.push_back(report);
      // Copied so that the responder runs without the lock; it may then call Queue or other
      // methods of the node, which lock mu.
      responder = self.responder;
      delay = self.delay;
    }
    std::vector<std::vector<std::uint8_t>> answers =
        responder ? responder(report) : std::vector<std::vector<std::uint8_t>>{};
    {
      std::lock_guard lock(self.mu);
      const auto ready = Steady::now() + delay;
      for (auto& a : answers) self.inbox.emplace_back(ready, std::move(a));
      // Delayed answers are not readable yet, so the timer thread, woken below, sends their
      // notification later.
      if (delay.count() == 0) self.NotifyLocked();
    }
    self.cv.notify_all();
    return static_cast<int>(size);
  }

  static int Poll(const char*, fuse_file_info*, fuse_pollhandle* ph, unsigned* revents) {
    Impl& self = Self();
    std::lock_guard lock(self.mu);
    ++self.polls;
    // Each handle passed in is ours to destroy, so a newer one replaces and frees the one held.
    if (ph != nullptr) {
      if (self.poll_handle != nullptr) fuse_pollhandle_destroy(self.poll_handle);
      self.poll_handle = ph;
    }
    unsigned events = 0;
    // A positive count still polls as writable, so the writer meets EAGAIN in the write itself; a
    // negative one withholds POLLOUT.
    if (self.refuse_writes >= 0) events |= POLLOUT;
    if (self.ReadableLocked()) events |= POLLIN;
    if (self.hung_up) events |= POLLERR | POLLHUP;
    *revents = events;
    return 0;
  }

  // Wakes pollers when a delayed answer becomes readable.
  void RunTimer() {
    std::unique_lock lock(mu);
    while (!stopping) {
      std::optional<Steady::time_point> due;
      for (const auto& [ready, report] : inbox) {
        // Reports already due are skipped, as waiting for a past time would return at once and
        // spin.
        if (ready > Steady::now() && (!due || ready < *due)) due = ready;
      }
      if (due) {
        cv.wait_until(lock, *due);
        if (!stopping && ReadableLocked()) NotifyLocked();
      } else {
        // The lock is held from the scan to the wait, so no change to the inbox or to stopping can
        // slip in between.
        cv.wait(lock);
      }
    }
  }

  void Mount() {
    // mkdtemp writes the final name into this array, so it cannot be a constant string.
    char folder_template[] = "/tmp/lumora-hidraw-XXXXXX";
    if (mkdtemp(folder_template) == nullptr) {
      reason = std::string("no temporary folder: ") + strerror(errno);
      return;
    }
    folder = folder_template;
    path = folder + "/hidraw0";
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
      reason = "/dev/fuse is not available here";
      return;
    }
    static fuse_operations ops = [] {
      fuse_operations o{};
      o.getattr = GetAttr;
      o.open = Open;
      o.read = Read;
      o.write = Write;
      o.poll = Poll;
      return o;
    }();
    char name[] = "lumora-hidraw";
    char* argv[] = {name, nullptr};
    fuse_args args = FUSE_ARGS_INIT(1, argv);
    session = fuse_new(&args, &ops, sizeof ops, this);
    fuse_opt_free_args(&args);  // fuse_new may have added to them
    if (session == nullptr) {
      reason = "fuse_new failed";
      return;
    }
    if (fuse_mount(session, folder.c_str()) != 0) {
      reason = "cannot mount a FUSE file system here (no permission to mount?)";
      fuse_destroy(session);
      session = nullptr;
      return;
    }
    mounted = true;
    // fuse_loop handles one request at a time, so a slow responder holds up every other call on
    // the node.
    loop = std::thread([this] { fuse_loop(session); });
    timer = std::thread([this] { RunTimer(); });
  }

  void Unmount() {
    if (mounted) {
      {
        // The timer is stopped and joined first because it may notify through the session, which
        // is destroyed further down.
        std::lock_guard lock(mu);
        stopping = true;
        if (poll_handle != nullptr) {
          fuse_pollhandle_destroy(poll_handle);
          poll_handle = nullptr;
        }
      }
      cv.notify_all();
      timer.join();
      fuse_exit(session);
      // Detaching the mount ends the kernel's connection, so the loop's read returns and the loop
      // ends before its descriptor is closed; without the right to unmount, libfuse unmounts.
      if (umount2(folder.c_str(), MNT_DETACH) == 0) {
        loop.join();
        fuse_unmount(session);
      } else {
        fuse_unmount(session);
        loop.join();
      }
      fuse_destroy(session);
    }
    // Also removes the folder when mounting failed after it was created.
    if (!folder.empty()) rmdir(folder.c_str());
  }
#else
  void Mount() { reason = "built without libfuse3"; }
  void Unmount() {}
  void NotifyLocked() {}
#endif
};

FuseHidrawNode::FuseHidrawNode(hid::HidResponder responder) : impl_(std::make_unique<Impl>()) {
  // Set before mounting, because callbacks can arrive as soon as the loop thread runs.
  impl_->responder = std::move(responder);
  impl_->Mount();
}

FuseHidrawNode::~FuseHidrawNode() { impl_->Unmount(); }

// These three need no lock, as only the constructor writes the fields. The path can be set even
// when mounting failed.
bool FuseHidrawNode::Available() const { return impl_->mounted; }
const std::string& FuseHidrawNode::Reason() const { return impl_->reason; }
const std::string& FuseHidrawNode::Path() const { return impl_->path; }

// Applies to later writes; answers already queued keep their time.
void FuseHidrawNode::SetAnswerDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(impl_->mu);
  impl_->delay = delay;
}

void FuseHidrawNode::RefuseWrites(int count) {
  std::lock_guard lock(impl_->mu);
  impl_->refuse_writes = count;
}

// Lasting: nothing sets hung_up back. Pollers are woken so that they see the error events.
void FuseHidrawNode::HangUp() {
  {
    std::lock_guard lock(impl_->mu);
    impl_->hung_up = true;
    impl_->NotifyLocked();
  }
  impl_->cv.notify_all();
}

// Takes a positive errno value, which Read negates; 0 lets reads succeed again.
void FuseHidrawNode::FailReadsWith(int error) {
  std::lock_guard lock(impl_->mu);
  impl_->read_error = error;
}

// Ignores the answer delay, but keeps its place behind reports queued earlier.
void FuseHidrawNode::Queue(std::vector<std::uint8_t> report) {
  {
    std::lock_guard lock(impl_->mu);
    impl_->inbox.emplace_back(Steady::now(), std::move(report));
    impl_->NotifyLocked();
  }
  impl_->cv.notify_all();
}

// Holds accepted writes only; refused ones and those after a hang-up are not recorded.
std::vector<std::vector<std::uint8_t>> FuseHidrawNode::Written() const {
  std::lock_guard lock(impl_->mu);
  return impl_->written;
}

int FuseHidrawNode::Polls() const {
  std::lock_guard lock(impl_->mu);
  return impl_->polls;
}

int FuseHidrawNode::WouldBlockReads() const {
  std::lock_guard lock(impl_->mu);
  return impl_->would_block;
}

}  // namespace lumora::testing

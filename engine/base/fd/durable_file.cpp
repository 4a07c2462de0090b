#include "engine/base/fd/durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "engine/base/fd/unique_fd.h"

namespace lumora::base {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void ThrowErrno(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

void WriteAll(int fd, std::string_view data, const fs::path& path) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowErrno(errno, "cannot write " + path.string());
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

std::optional<std::string> ReadWholeFile(const fs::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    ThrowErrno(errno, "cannot open " + path.string());
  }
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowErrno(errno, "cannot read " + path.string());
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

void ReplaceFileDurably(const fs::path& path, std::string_view content,
                        const DurableStepHook& hook) {
  const auto step = [&hook](DurableStep s) {
    if (hook) hook(s);
  };
  const fs::path folder = path.parent_path();
  if (!folder.empty()) fs::create_directories(folder);
  const fs::path tmp = fs::path(path.string() + ".tmp");
  UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (fd.get() < 0) ThrowErrno(errno, "cannot create " + tmp.string());
  try {
    if (::fchmod(fd.get(), 0600) != 0) ThrowErrno(errno, "cannot restrict " + tmp.string());
    WriteAll(fd.get(), content, tmp);
    step(DurableStep::kSyncFile);
    if (::fsync(fd.get()) != 0) ThrowErrno(errno, "cannot flush " + tmp.string());
    if (::close(fd.release()) != 0) ThrowErrno(errno, "cannot close " + tmp.string());
    step(DurableStep::kRename);
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
      ThrowErrno(errno, "cannot replace " + path.string());
    }
  } catch (...) {
    ::unlink(tmp.c_str());
    throw;
  }
  UniqueFd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) {
    step(DurableStep::kSyncFolder);
    ::fsync(dir.get());
  }
}

}  // namespace lumora::base

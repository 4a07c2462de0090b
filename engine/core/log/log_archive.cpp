/*
 * Packs the log files of a folder into one zip archive. Export lists the files, builds the whole
 * archive in memory, writes it to a randomly named partial file beside the destination and renames
 * that into place. A failure on the way throws after the partial file is unlinked, so the
 * destination name does not show a half-written archive. False means there was nothing to export,
 * not that something broke.
 */
#include "engine/core/log/log_archive.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "engine/core/log/app_log.h"
#include "engine/core/log/rolling_file_log_sink.h"
#include "engine/base/fd/unique_fd.h"

namespace lumora::core {
namespace fs = std::filesystem;
namespace {

std::string RandomHex128() {
  std::random_device device;
  std::string out;
  // Four 32-bit draws, each padded to 8 digits, give 32 characters of fixed length.
  for (int i = 0; i < 4; ++i) out += fmt::format("{:08x}", static_cast<std::uint32_t>(device()));
  return out;
}

// Reads the error text out of the archive, so it must be called before the archive is discarded.
[[noreturn]] void ThrowZip(zip_t* archive, const char* what) {
  throw std::runtime_error(fmt::format("{}: {}", what, zip_strerror(archive)));
}

using Fd = base::UniqueFd;

// A write may accept only part of the data, so the loop advances by the count returned until
// nothing is left.
void WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    // A signal interrupted the call before any byte was written, so the same range is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::system_error(errno, std::generic_category(), "archive write");
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// The archive is built in memory (the log folder is bounded to a few tens of MiB) and written
// out in one go, so the ".partial" file is ours from creation to the final move.
std::vector<char> BuildArchive(const std::vector<fs::path>& files) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (target == nullptr) throw std::runtime_error("cannot create the archive buffer");
  // Releases our own reference on every exit; the extra one taken next is for the archive, which
  // gives it up when closed or discarded.
  std::unique_ptr<zip_source_t, decltype(&zip_source_free)> target_guard(target, zip_source_free);
  zip_source_keep(target);  // survives zip_close so that the bytes can be read back
  zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  if (archive == nullptr) {
    const std::string message = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw std::runtime_error("cannot open the archive: " + message);
  }
  try {
    // Entries carry the bare file name, so the archive does not reveal or recreate the folder
    // path.
    for (const auto& file : files) LogArchive::AddFile(archive, file, file.filename().string());
  } catch (...) {
    // Drops the archive together with the sources already added to it, without writing anything.
    zip_discard(archive);
    throw;
  }
  // libzip does the compression and writing here, so errors from earlier steps can first surface
  // now. A failed close leaves the archive allocated, which is why it is discarded; after success
  // the pointer is no longer valid.
  if (zip_close(archive) != 0) {
    const std::string message = zip_strerror(archive);
    zip_discard(archive);
    throw std::runtime_error("cannot finish the archive: " + message);
  }
  // The finished size is known only after the close, and the source has to be opened again to read
  // it.
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_source_stat(target, &st) != 0 || zip_source_open(target) != 0) {
    throw std::runtime_error("cannot read the finished archive");
  }
  std::vector<char> bytes(static_cast<std::size_t>(st.size));
  const zip_int64_t n = zip_source_read(target, bytes.data(), bytes.size());
  zip_source_close(target);
  // A short read would yield a truncated zip, so it counts as a failure.
  if (n < 0 || static_cast<std::size_t>(n) != bytes.size()) {
    throw std::runtime_error("cannot read the finished archive");
  }
  return bytes;
}

}  // namespace

void LogArchive::AddFile(zip_t* archive, const fs::path& file, const std::string& entry_name) {
  Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) throw std::system_error(errno, std::generic_category(), file.string());
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    throw std::system_error(errno, std::generic_category(), file.string());
  }
  // The size is taken once. Lines appended to a live log after this point are left out of the
  // archive.
  const auto length = static_cast<std::size_t>(st.st_size);
  // libzip frees the buffer with the archive.
  auto* data = static_cast<char*>(std::malloc(std::max<std::size_t>(length, 1)));
  // At least one byte is requested even for an empty file, because malloc(0) may return null
  // without being out of memory.
  if (data == nullptr) throw std::bad_alloc();
  std::size_t have = 0;
  while (have < length) {
    const ssize_t n = ::read(fd.get(), data + have, std::min(kCopyChunkBytes, length - have));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::free(data);
      throw std::system_error(errno, std::generic_category(), file.string());
    }
    if (n == 0) break;  // the file got shorter meanwhile
    have += static_cast<std::size_t>(n);
  }
  // Passes the count actually read, not the size from fstat, so a file that shrank adds no
  // uninitialised bytes. The last argument hands the buffer over to libzip.
  zip_source_t* source = zip_source_buffer(archive, data, have, 1);
  if (source == nullptr) {
    std::free(data);
    ThrowZip(archive, "cannot add a log file");
  }
  // With the overwrite flag a second file of the same name replaces the earlier entry instead of
  // failing.
  const zip_int64_t index =
      zip_file_add(archive, entry_name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  if (index < 0) {
    // The archive owns the source only once the add has succeeded. Freeing the source here also
    // frees the buffer, so data must not be freed again.
    zip_source_free(source);
    ThrowZip(archive, "cannot add a log file");
  }
  const auto i = static_cast<zip_uint64_t>(index);
  if (zip_set_file_compression(archive, i, ZIP_CM_DEFLATE, 1) != 0) {
    ThrowZip(archive, "cannot set the compression");
  }
  // Keeps the log file's own modification time; otherwise the entry would not show when the log
  // was last written.
  zip_file_set_mtime(archive, i, st.st_mtim.tv_sec, 0);
}

bool LogArchive::Export(const fs::path& destination) {
  const auto folder = AppLog::Folder();
  if (!folder) return false;
  // Brings pending lines into the files first. The result is not checked: after a second the
  // export goes ahead with what has been written.
  AppLog::Flush(std::chrono::seconds(1));
  return Export(*folder, destination);
}

bool LogArchive::Export(const fs::path& folder, const fs::path& destination) {
  const std::vector<fs::path> files = RollingFileLogSink::NewestFirst(folder);
  // Checked before anything is created, so an empty folder leaves no partial file behind.
  if (files.empty()) return false;
  fs::path dest_folder = destination.parent_path();
  // A bare name such as "logs.zip" has no parent path, so the current folder is used.
  if (dest_folder.empty()) dest_folder = ".";
  // Placed in the destination's folder because a rename cannot cross file systems.
  const fs::path partial = dest_folder / (RandomHex128() + ".partial");
  // O_EXCL refuses a name that already exists, so the cleanup below can only remove a file created
  // here. Mode 0600 limits access to the owner, and the rename keeps it.
  Fd fd(::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (fd.get() < 0) throw std::system_error(errno, std::generic_category(), partial.string());
  try {
    const std::vector<char> bytes = BuildArchive(files);
    WriteAll(fd.get(), bytes.data(), bytes.size());
    // Closed by hand because a delayed write error may be reported only by close, and the
    // wrapper's destructor could not pass it on. Releasing first prevents a second close.
    if (::close(fd.release()) != 0) {
      throw std::system_error(errno, std::generic_category(), partial.string());
    }
    std::error_code ec;
    // On POSIX the rename replaces an existing destination in one step, so readers see either the
    // old file or the complete new one.
    fs::rename(partial, destination, ec);
    if (ec) throw std::system_error(ec, destination.string());
  } catch (...) {
    ::unlink(partial.c_str());
    throw;
  }
  return true;
}

}  // namespace lumora::core

// The small file steps that the integrations share: whole reads that tell a missing file from
// an unreadable one, a crash-safe replace that keeps the file's mode and a linked file's link,
// and folder creation.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <variant>

namespace lumora::app::file_ops {

struct Missing {};
struct Failure {
  std::string description;
};
using ReadResult = std::variant<std::string, Missing, Failure>;

ReadResult readWhole(const std::string& path);

// Whether anything is at `path`, following links (a dangling link is nothing).
bool exists(const std::string& path);
// The permission bits of the file at `path` (followed), none when there is none.
std::optional<mode_t> modeOf(const std::string& path);

// `path` with its links followed to the file they name, which need not exist.
std::string followLinks(const std::string& path);

// Writes `bytes` to a new file beside the file `path` names (at its links' target), with `mode`,
// flushes it to disk and renames it over that file. Empty on success, else what failed.
std::optional<Failure> replaceAtomically(const std::string& path, const std::string& bytes,
                                         mode_t mode);

// Creates `folder` and its missing parents (0755 before the umask).
std::optional<Failure> makeFolders(const std::string& folder);

// A copy of `from` at the new name `to` with `from`'s mode; fails when `to` exists.
bool copyNew(const std::string& from, const std::string& to);

std::string folderOf(const std::string& path);
std::string nameOf(const std::string& path);
std::string describe(int error);

}  // namespace lumora::app::file_ops

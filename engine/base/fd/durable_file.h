// Whole-file reads and crash-safe whole-file replacement for the engine's small stores.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumora::base {

// The whole file, or none when it does not exist. Other failures throw std::system_error.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

// The steps of a durable replacement that reach the disk.
enum class DurableStep { kSyncFile, kRename, kSyncFolder };
// Called before each step runs: benchmarks count the steps, tests stall or fail one.
using DurableStepHook = std::function<void(DurableStep)>;

// Replaces `path` with `content` so that a reader, or a crash at any moment, sees either the old
// file or the new one whole: write a ".tmp" sibling (mode 0600), flush it to disk, rename it over
// the file, then flush the folder so that the rename itself survives a power loss. Creates the
// folder when missing; throws std::system_error on failure and leaves no ".tmp" behind.
void ReplaceFileDurably(const std::filesystem::path& path, std::string_view content,
                        const DurableStepHook& hook = {});

}  // namespace lumora::base

// Packs the log folder's files into one ZIP archive for export and feedback. The archive is
// written beside the destination under a temporary ".partial" name and moved into place only
// when whole, so a failed export leaves nothing behind.
#pragma once

#include <filesystem>

typedef struct zip zip_t;

namespace lumora::core {

class LogArchive {
 public:
  static constexpr std::size_t kCopyChunkBytes = 81920;

  // The log's own folder after flushing for up to 1 second; false before Start.
  static bool Export(const std::filesystem::path& destination);
  // False when the folder holds no log files; throws on any failure, leaving no file.
  static bool Export(const std::filesystem::path& folder, const std::filesystem::path& destination);
  // Adds the bytes the file holds at this moment, under `entry_name`, deflated at the fastest
  // level. Lines appended while copying are left out.
  static void AddFile(zip_t* archive, const std::filesystem::path& file,
                      const std::string& entry_name);
};

}  // namespace lumora::core

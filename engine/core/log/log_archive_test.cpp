#include "engine/core/log/log_archive.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <fstream>
#include <map>

namespace lumora::core {
namespace {
namespace fs = std::filesystem;

std::map<std::string, std::string> ReadArchive(const fs::path& path) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  EXPECT_NE(archive, nullptr) << error;
  std::map<std::string, std::string> out;
  if (archive == nullptr) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
    EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    std::string data(static_cast<std::size_t>(st.size), '\0');
    zip_fread(file, data.data(), data.size());
    zip_fclose(file);
    out[st.name] = data;
  }
  zip_close(archive);
  return out;
}

class LogArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(::testing::TempDir()) /
            fmt::format("logarchive-{}-{}", ::getpid(),
                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "Logs");
    fs::create_directories(root_ / "out");
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(LogArchiveTest, PacksEveryLogFileIncludingTraceFiles) {
  const std::string big(300000, 'z');
  std::ofstream(root_ / "Logs" / "Lumora-20260101-100000-1.log") << "one\n";
  std::ofstream(root_ / "Logs" / "Lumora-20260101-100000-1.1.log") << big;
  std::ofstream(root_ / "Logs" / "Lumora-trace-7.log") << "trace\n";
  std::ofstream(root_ / "Logs" / "settings.json") << "{}";
  std::ofstream(root_ / "out" / "logs.zip") << "an older export";
  ASSERT_TRUE(LogArchive::Export(root_ / "Logs", root_ / "out" / "logs.zip"));
  const auto entries = ReadArchive(root_ / "out" / "logs.zip");
  EXPECT_EQ(entries, (std::map<std::string, std::string>{{"Lumora-20260101-100000-1.log", "one\n"},
                                                         {"Lumora-20260101-100000-1.1.log", big},
                                                         {"Lumora-trace-7.log", "trace\n"}}));
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "out"), fs::directory_iterator()), 1);
}

TEST_F(LogArchiveTest, NothingToPackWritesNothing) {
  EXPECT_FALSE(LogArchive::Export(root_ / "Logs", root_ / "out" / "logs.zip"));
  EXPECT_FALSE(fs::exists(root_ / "out" / "logs.zip"));
}

TEST_F(LogArchiveTest, AFailedExportLeavesNoFileBehind) {
  std::ofstream(root_ / "Logs" / "Lumora-20260101-100000-1.log") << "one\n";
  // No ".partial" file can be made in a folder that does not exist.
  EXPECT_THROW(LogArchive::Export(root_ / "Logs", root_ / "missing" / "logs.zip"),
               std::system_error);
  // The move fails when the destination is a folder; the ".partial" file goes again.
  fs::create_directories(root_ / "out" / "taken.zip" / "child");
  EXPECT_THROW(LogArchive::Export(root_ / "Logs", root_ / "out" / "taken.zip"), std::system_error);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(root_ / "out")) left.push_back(e.path().filename());
  EXPECT_THAT(left, ::testing::ElementsAre("taken.zip"));
}

}  // namespace
}  // namespace lumora::core

#include "core/filesystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "core/paths.h"
#include "platform/driver.h"
#include "platform/windows.h"
#include "support/sandbox.h"

namespace {

namespace fs = std::filesystem;
using qv_test::read_file;

class Paths : public qv_test::sandboxed_test {};

TEST_F(Paths, DataFolderLiesUnderLocalAppDataWithForwardSlashes) {
  EXPECT_EQ(data_directory(), box.root() + "/AppData/Local/QuorvelData");
  platform::driver::answer("SHGetKnownFolderPath", L"\\Users\\J\xFCrgen\\AppData\\Local");
  EXPECT_EQ(data_directory(), "/Users/J\xC3\xBCrgen/AppData/Local/QuorvelData");
}

TEST_F(Paths, DataFolderWithoutAKnownFolderIsAtTheRoot) {
  platform::driver::fail("SHGetKnownFolderPath", E_FAIL);
  EXPECT_EQ(data_directory(), "/QuorvelData");
}

TEST_F(Paths, CreatingFunctionsMakeTheirFolderOthersNothing) {
  const std::string data = data_directory();
  EXPECT_EQ(debug_log_file_path(), data + "/log/debug_log.txt");
  EXPECT_FALSE(fs::exists(data));

  EXPECT_EQ(activities_directory(), data + "/activities");
  EXPECT_TRUE(fs::is_directory(data + "/activities"));
  EXPECT_EQ(activities_backup_directory(), data + "/activities_backup");
  EXPECT_TRUE(fs::is_directory(data + "/activities_backup"));

  EXPECT_EQ(qvx_html_path(), data + "/qvx/qvx.html");
  EXPECT_TRUE(fs::is_directory(data + "/qvx"));
  EXPECT_FALSE(fs::exists(data + "/qvx/qvx.html"));
  EXPECT_EQ(qvx_assets_directory(), data + "/qvx/assets");
  EXPECT_TRUE(fs::is_directory(data + "/qvx/assets"));
  EXPECT_FALSE(fs::exists(data + "/log"));

  // Removed behind the client's back, it is made again on the next call.
  fs::remove_all(data);
  EXPECT_EQ(activities_directory(), data + "/activities");
  EXPECT_TRUE(fs::is_directory(data + "/activities"));
}

TEST_F(Paths, ExtensionTakesTheWholeTextFromItsLastDot) {
  const std::pair<const char*, const char*> rows[] = {
      {"/d/activities/1234.qvg", ".qvg"},
      {"/d/a.tar.qvc", ".qvc"},
      {"/d/activities/noext", ""},
      {".", ""},
      {"..", ""},
      {".qvg", ".qvg"},
      {"/d/.hidden", ".hidden"},
      {"/d.x/file", ".x/file"},
      {"", ""},
  };
  for (const auto& [path, ext] : rows) EXPECT_EQ(qv::filesystem::extension(path), ext) << path;
}

TEST_F(Paths, StreamsAndFunctionsWorkOnNonAsciiNames) {
  const std::string folder = activities_directory() +
                             "/Gr\xC3\xBC\xC3\x9F"
                             "e \xE6\x97\xA5\xE6\x9C\xAC";
  qv::filesystem::create_directories(folder);
  const std::string file = folder + "/\xF0\x9F\x98\x80.qvg";
  {
    qv::filesystem::ofstream out(file, std::ios_base::binary);
    ASSERT_TRUE(out);
    out << "line\r\n";
  }
  EXPECT_TRUE(qv::filesystem::exists(file));
  EXPECT_TRUE(qv::filesystem::is_regular_file(file));
  EXPECT_EQ(qv::filesystem::list_directory(folder), std::vector<std::string>{file});

  const std::string moved = folder + "/\xC3\xA9t\xC3\xA9.qvc";
  qv::filesystem::rename(file, moved);
  EXPECT_FALSE(qv::filesystem::exists(file));
  qv::filesystem::ifstream in(moved, std::ios_base::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "line\r\n");
  qv::filesystem::fstream again(moved);
  EXPECT_TRUE(again);
}

TEST_F(Paths, ModesAppendAndTruncate) {
  const std::string file = activities_directory() + "/a.qvc";
  qv::filesystem::ofstream(file, std::ios_base::binary) << "one\n";
  qv::filesystem::ofstream(file, std::ios_base::app | std::ios_base::binary) << "two\n";
  EXPECT_EQ(read_file(file), "one\ntwo\n");
  qv::filesystem::ofstream(file, std::ios_base::trunc | std::ios_base::binary) << "three\n";
  EXPECT_EQ(read_file(file), "three\n");
}

TEST_F(Paths, FailuresNameTheOperation) {
  const std::string base = activities_directory();
  const auto failure_of = [](auto&& call) -> std::string {
    try {
      call();
    } catch (const fs::filesystem_error& e) {
      return e.what();
    }
    return "no error";
  };
  EXPECT_NO_THROW(qv::filesystem::remove(base + "/missing"));
  EXPECT_FALSE(qv::filesystem::is_regular_file(base + "/missing"));
  EXPECT_FALSE(qv::filesystem::is_regular_file(base));
  EXPECT_TRUE(qv::filesystem::list_directory(base).empty());

  qv_test::write_file(base + "/full/file.qvg", "x");
  EXPECT_NE(failure_of([&] { qv::filesystem::remove(base + "/full"); }).find("remove"), std::string::npos);
  EXPECT_TRUE(fs::exists(base + "/full/file.qvg"));
  EXPECT_NE(failure_of([&] {
              qv::filesystem::list_directory(base + "/missing");
            }).find("directory_iterator::directory_iterator"),
            std::string::npos);
  EXPECT_NE(failure_of([&] { qv::filesystem::rename(base + "/missing", base + "/other"); }).find("rename"),
            std::string::npos);
  // A file where a folder must go.
  EXPECT_NE(
      failure_of([&] { qv::filesystem::create_directories(base + "/full/file.qvg/sub"); }).find("create_directories"),
      std::string::npos);
  // An existing path of any kind is left alone.
  EXPECT_NO_THROW(qv::filesystem::create_directories(base + "/full/file.qvg"));
  EXPECT_EQ(qv::filesystem::file_size(base + "/full/file.qvg"), 1u);
  EXPECT_NE(failure_of([&] { qv::filesystem::file_size(base + "/missing"); }).find("file_size"), std::string::npos);
  EXPECT_NE(failure_of([&] { qv::filesystem::file_size(base + "/full"); }).find("file_size"), std::string::npos);
}

TEST_F(Paths, PathThatIsNotUtf8ThrowsBeforeTheDiskIsTouched) {
  const std::string bad = activities_directory() +
                          "/\xC0\xAF"
                          "etc";
  EXPECT_THROW(qv::filesystem::create_directories(bad), std::range_error);
  EXPECT_THROW(qv::filesystem::ofstream(bad, std::ios_base::binary), std::range_error);
  EXPECT_THROW(qv::filesystem::remove(bad), std::range_error);
  EXPECT_TRUE(qv::filesystem::list_directory(activities_directory()).empty());
}

TEST_F(Paths, StreamThatCannotOpenIsLeftFailed) {
  qv::filesystem::ifstream in(activities_directory() + "/missing.qvg", std::ios_base::binary);
  EXPECT_FALSE(in);
  qv::filesystem::ofstream out(activities_directory() + "/no/such/folder.qvg", std::ios_base::binary);
  EXPECT_FALSE(out);
}

}  // namespace

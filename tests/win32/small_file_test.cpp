// Reading small regular files with Windows' file calls: folders, devices and
// pipes are refused at once, without waiting for a writer.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <string>

#include "base/small_file.h"

namespace {

class SmallFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("mirva-small-file-" + std::to_string(::GetCurrentProcessId()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    ASSERT_TRUE(std::filesystem::create_directories(folder_));
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path write(const std::string& name, const std::string& bytes) {
    const auto path = folder_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::filesystem::path folder_;
};

void expect_error(const std::filesystem::path& path, base::SmallFileError error,
                  std::size_t limit = base::kSmallFileMaxBytes) {
  SCOPED_TRACE(path.string());
  const auto read = base::read_small_file(path, limit);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), error);
}

TEST_F(SmallFile, FoldersDevicesAndPipesAreNotRegular) {
  expect_error(folder_, base::SmallFileError::NotRegular);
  // NUL, bare, in a folder and in the device namespace, would read as an
  // empty file.
  for (const char* device : {"NUL", "\\\\.\\NUL"}) expect_error(device, base::SmallFileError::NotRegular);
  expect_error(folder_ / "NUL", base::SmallFileError::NotRegular);
  // The console would wait for input. A process without one cannot open it
  // at all (so under ctest): refused either way, never waited on.
  for (const char* console : {"CON", "CONIN$"}) {
    SCOPED_TRACE(console);
    const auto read = base::read_small_file(console);
    ASSERT_FALSE(read);
    EXPECT_TRUE(read.error() == base::SmallFileError::NotRegular || read.error() == base::SmallFileError::Unreadable);
  }

  // A pipe with a server that never writes: the read would wait for ever.
  const wchar_t* name = L"\\\\.\\pipe\\mirva-small-file-test";
  HANDLE server = ::CreateNamedPipeW(name, PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 0, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  expect_error(name, base::SmallFileError::NotRegular);
  // And once its one instance is taken.
  HANDLE client = ::CreateFileW(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  expect_error(name, base::SmallFileError::NotRegular);
  if (client != INVALID_HANDLE_VALUE) ::CloseHandle(client);
  ::CloseHandle(server);
}

TEST_F(SmallFile, MissingFilesAreAbsent) {
  write("file", "x");
  for (const auto& path : {folder_ / "missing", folder_ / "missing" / "below", folder_ / "file" / "below"}) {
    expect_error(path, base::SmallFileError::Absent);
  }
}

TEST_F(SmallFile, RegularFilesAreReadWholeUpToTheLimit) {
  const std::string bytes("{\"a\":1}\0\xFF\r\n", 11);
  EXPECT_EQ(base::read_small_file(write("state.json", bytes)), bytes);
  EXPECT_EQ(base::read_small_file(write("empty", "")), "");
  // A file another program holds open for writing is read all the same.
  const auto held = write("held", "kept");
  HANDLE writer = ::CreateFileW(held.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(base::read_small_file(held), "kept");
  ::CloseHandle(writer);

  for (const std::size_t limit : {std::size_t{10}, std::size_t{20000}}) {
    SCOPED_TRACE(limit);
    EXPECT_EQ(base::read_small_file(write("exact", std::string(limit, 'x')), limit)->size(), limit);
    expect_error(write("over", std::string(limit + 1, 'x')), base::SmallFileError::TooLarge, limit);
  }
}

}  // namespace

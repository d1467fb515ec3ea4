// Reading small regular files: anything else is refused at once.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "base/small_file.h"
#include "special_files.h"

namespace {

class SmallFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "mirva-small-file-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path write(const std::string& name, const std::string& bytes) {
    const auto path = folder_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::filesystem::path folder_;
};

// Before, a FIFO blocked the open for ever and a link to /dev/zero was read
// until memory ran out.
TEST_F(SmallFile, AnythingButARegularFileIsRefusedWithoutWaiting) {
  for (const auto kind : test_files::all_specials()) {
    SCOPED_TRACE(test_files::special_name(kind));
    const auto path = folder_ / test_files::special_name(kind);
    ASSERT_TRUE(test_files::make_special(kind, path));
    const auto read = base::read_small_file(path);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), base::SmallFileError::NotRegular);
  }
}

TEST_F(SmallFile, MissingFilesAndDanglingLinksAreAbsent) {
  std::filesystem::create_symlink(folder_ / "nowhere", folder_ / "dangling");
  for (const auto& path : {folder_ / "missing", folder_ / "dangling", folder_ / "missing" / "below"}) {
    SCOPED_TRACE(path);
    const auto read = base::read_small_file(path);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), base::SmallFileError::Absent);
  }
}

TEST_F(SmallFile, RegularFilesAreReadWholeUpToTheLimit) {
  const std::string bytes("{\"a\":1}\0\xFF\n", 10);
  const auto path = write("state.json", bytes);
  EXPECT_EQ(base::read_small_file(path), bytes);
  // A link to a regular file is followed.
  std::filesystem::create_symlink(path, folder_ / "link.json");
  EXPECT_EQ(base::read_small_file(folder_ / "link.json"), bytes);
  EXPECT_EQ(base::read_small_file(write("empty", "")), "");

  // Exactly the limit is read; one byte more is refused, also past the
  // read buffer's size.
  for (const std::size_t limit : {std::size_t{10}, std::size_t{20000}}) {
    SCOPED_TRACE(limit);
    EXPECT_EQ(base::read_small_file(write("exact", std::string(limit, 'x')), limit)->size(), limit);
    const auto over = base::read_small_file(write("over", std::string(limit + 1, 'x')), limit);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), base::SmallFileError::TooLarge);
  }
}

}  // namespace

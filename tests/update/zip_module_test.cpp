// The unpacker module: libzip, and libcrypto behind it, are not in the
// process until the first archive is unpacked, and come with it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "test_support.h"
#include "update/zip_archive.h"

namespace update {
namespace {

// Whether a mapped file of the process has `name` in its path.
bool mapped(const std::string& name) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find(name) != std::string::npos) return true;
  }
  return false;
}

// In a process of its own, where nothing has unpacked yet.
void unpack_first_archive() {
  if (mapped("libzip.so") || mapped("libcrypto.so") || mapped("mirva-desk-unzip")) std::exit(2);
  testing::TempDir dir;
  const std::filesystem::path fixture = std::filesystem::path(MIRVA_UPDATE_TEST_DATA) / "link_inside.zip";
  const auto archive = testing::bytes_of(testing::read_text(fixture));
  if (!unpack_zip(archive, dir.path())) std::exit(3);
  if (!mapped("libzip.so") || !mapped("mirva-desk-unzip")) std::exit(4);
  std::exit(0);
}

TEST(ZipModule, LoadsWithTheFirstUnpack) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(unpack_first_archive(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace update

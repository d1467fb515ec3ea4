// ZIP unpacking against hostile archives (tests/update/data, written by
// make_zip_fixtures.py there): links that chain, hold a NUL, are absolute or
// climb through other links, and sizes the data does not bear out. Nothing
// may appear outside the work folder, and a refused archive leaves in it what
// it wrote but no link.
#include "update/zip_archive.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <optional>
#include <set>
#include <string>

#include "test_support.h"

namespace update {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

const fs::path kData = MIRVA_UPDATE_TEST_DATA;

std::string outside(const std::string& name) {
  return "the archive entry `" + name + "` would be unpacked outside the target folder";
}

// A work folder two levels down in a fresh folder, so that an entry that
// climbs out of it still lands where the test can see it.
class WorkFolder {
 public:
  WorkFolder() : work_(dir_.path() / "a" / "b" / "work") { fs::create_directories(work_); }
  const fs::path& path() const { return work_; }

  std::expected<void, std::string> unpack(const std::string& fixture) const {
    return unpack_zip(testing::bytes_of(testing::read_text(kData / fixture)), work_);
  }

  // The links beneath the work folder.
  std::set<std::string> links_inside() const {
    std::set<std::string> out;
    for (auto it = fs::recursive_directory_iterator(work_); it != fs::recursive_directory_iterator(); ++it) {
      if (it->is_symlink()) out.insert(fs::relative(it->path(), work_).string());
    }
    return out;
  }

  // Everything outside the work folder other than its parents.
  std::set<std::string> outside_entries() const {
    std::set<std::string> out;
    for (auto it = fs::recursive_directory_iterator(dir_.path()); it != fs::recursive_directory_iterator(); ++it) {
      const auto rel = fs::relative(it->path(), dir_.path()).string();
      if (rel == "a" || rel == "a/b" || rel == "a/b/work" || rel.starts_with("a/b/work/")) continue;
      out.insert(rel);
    }
    return out;
  }

 private:
  TempDir dir_;
  fs::path work_;
};

TEST(UnpackZip, RefusesLinksAndPathsThatLeadOut) {
  const struct {
    const char* fixture;
    std::string error;
  } cases[] = {
      {"link_nul.zip", outside("up")},
      {"link_nul_chain.zip", outside("up/up")},
      {"link_absolute_through.zip", outside("tmp/evil.exe")},
      {"link_then_path_through.zip", outside("sub/evil.exe")},
      {"link_dot_climb.zip", outside("out")},
      {"link_dot_climb_existing.zip", outside("out")},
      {"link_dangling_climb.zip", outside("bin/x")},
  };
  for (const auto& c : cases) {
    WorkFolder work;
    const auto result = work.unpack(c.fixture);
    ASSERT_FALSE(result) << c.fixture;
    EXPECT_EQ(result.error(), c.error) << c.fixture;
    EXPECT_TRUE(work.outside_entries().empty()) << c.fixture;
    EXPECT_TRUE(work.links_inside().empty()) << c.fixture;
  }
}

TEST(UnpackZip, KeepsLinksThatStayInside) {
  WorkFolder work;
  ASSERT_TRUE(work.unpack("link_inside.zip"));
  // A climbing target that stays inside, and a link made before the folder it names.
  EXPECT_EQ(fs::read_symlink(work.path() / "bin" / "tool"), "../lib/tool.so");
  EXPECT_EQ(testing::read_text(work.path() / "bin" / "tool"), "tool");
  EXPECT_EQ(testing::read_text(work.path() / "docs" / "readme"), "read me");
  EXPECT_TRUE(work.outside_entries().empty());
}

TEST(UnpackZip, NameWithANulStaysInside) {
  // libzip hands the name over without its NUL (as a space, or cut short);
  // whatever it gives, the entry lands inside or is refused.
  WorkFolder work;
  (void)work.unpack("name_nul.zip");
  EXPECT_TRUE(work.outside_entries().empty());
}

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(UnpackZip, SizeTheDataDoesNotBearOutIsTheArchivesError) {
  const struct {
    const char* fixture;
    std::string error;
  } cases[] = {
      {"size_4gib.zip", "the archive entry `big.bin` does not hold the 4294967280 bytes its header declares"},
      {"size_zip64_huge.zip", "the archive entry `big.bin` does not hold the 9223372036854775808 bytes its header declares"},
      {"size_longer.zip", "the archive entry `long.bin` does not hold the 10 bytes its header declares"},
      {"size_zip64_huge_stored.zip", "the archive entry `big.bin` cannot be read: Zip archive inconsistent"},
  };
  const long before = peak_rss_kib();
  for (const auto& c : cases) {
    WorkFolder work;
    const auto result = work.unpack(c.fixture);
    ASSERT_FALSE(result) << c.fixture;
    EXPECT_EQ(result.error(), c.error) << c.fixture;
    EXPECT_TRUE(work.links_inside().empty()) << c.fixture;
  }
  // The declared size is never allocated up front.
  EXPECT_LT(peak_rss_kib() - before, 64 * 1024);
}

}  // namespace
}  // namespace update

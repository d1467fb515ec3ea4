// The first URL: the start URL or the resume record's page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "main/start_choice.h"
#include "mirva/deployment.h"
#include "update/resume_record.h"
#include "../base/special_files.h"

namespace {

const std::string kOrigin = std::string("https://") + mirva::deployment::kConsoleHost;
const std::string kStart = kOrigin + "/";
constexpr std::uint64_t kNow = 1'700'000'000;

std::string record(const std::string& at, const std::string& path) {
  return "{\"at\":" + at + ",\"path\":" + path + "}";
}

struct RecordCase {
  const char* name;
  std::string bytes;
  std::string expected;
};

class RecordFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("MIRVA_ZURE_URL");
    folder_ = std::filesystem::temp_directory_path() / ("mirva-resume-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    path_ = folder_ / "resume-after-update.json";
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
  std::filesystem::path path_;
};

// What the install writes, the next start reads: the largest record the
// writer makes is honoured, and a path one byte longer leaves no record.
TEST_F(RecordFolder, TheLargestRecordWrittenIsHonouredAndALargerOneIsNotWritten) {
  const std::uint64_t at = kNow - 60;
  const std::size_t frame = update::resume_record_text(at, "").size();
  const std::string largest = "/" + std::string(update::kResumeRecordMaxBytes - frame - 1, 'p');
  update::write_resume_record(path_, at, largest);
  ASSERT_EQ(std::filesystem::file_size(path_), update::kResumeRecordMaxBytes);
  EXPECT_EQ(mirva::choose_start_url_from(path_, kNow), kOrigin + largest);

  update::write_resume_record(path_, at, largest + "p");
  EXPECT_FALSE(std::filesystem::exists(path_));
  EXPECT_EQ(mirva::choose_start_url_from(path_, kNow), kStart);
}

class ResumeRecordFile : public RecordFolder, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(ResumeRecordFile, IsConsumedAndDecides) {
  std::ofstream(path_, std::ios::binary) << GetParam().bytes;
  EXPECT_EQ(mirva::choose_start_url_from(path_, kNow), GetParam().expected);
  EXPECT_FALSE(std::filesystem::exists(path_)) << "the record is deleted whatever it holds";
}

const std::string kAt = std::to_string(kNow - 60);

INSTANTIATE_TEST_SUITE_P(
    Table, ResumeRecordFile,
    ::testing::Values(
        RecordCase{"Honoured", record(kAt, "\"/projects/7\""), kOrigin + "/projects/7"},
        RecordCase{"Age900", record(std::to_string(kNow - 900), "\"/a\""), kOrigin + "/a"},
        RecordCase{"Age901", record(std::to_string(kNow - 901), "\"/a\""), kStart},
        RecordCase{"FutureIsAgeZero", record(std::to_string(kNow + 5000), "\"/a\""), kOrigin + "/a"},
        RecordCase{"AtWithFraction", record(kAt + ".0", "\"/a\""), kStart},
        RecordCase{"AtWithExponent", record("17e8", "\"/a\""), kStart},
        RecordCase{"AtNegative", record("-1", "\"/a\""), kStart},
        RecordCase{"AtNegativeZero", record("-0", "\"/a\""), kStart},
        RecordCase{"AtString", record("\"" + kAt + "\"", "\"/a\""), kStart},
        RecordCase{"AtBeyond64Bits", record("18446744073709551616", "\"/a\""), kStart},
        RecordCase{"PathRoot", record(kAt, "\"/\""), kOrigin + "/"},
        RecordCase{"PathEmpty", record(kAt, "\"\""), kStart},
        RecordCase{"PathDoubleSlash", record(kAt, "\"//evil.example/x\""), kStart},
        RecordCase{"PathRelative", record(kAt, "\"projects\""), kStart},
        RecordCase{"PathNotString", record(kAt, "7"), kStart},
        RecordCase{"PathBackslashQueryFragment", record(kAt, "\"/a\\\\b?q=1#top\""), kOrigin + "/a\\b?q=1#top"},
        RecordCase{"ExtraKeys", "{\"v\":2,\"at\":" + kAt + ",\"path\":\"/a\",\"x\":[1]}", kOrigin + "/a"},
        RecordCase{"Whitespace", " \t\r\n" + record(kAt, "\"/a\"") + "\n ", kOrigin + "/a"},
        RecordCase{"TrailingText", record(kAt, "\"/a\"") + "x", kStart},
        RecordCase{"NulThenTrailingText", record(kAt, "\"/a\"") + std::string("\0x", 2), kStart},
        RecordCase{"TwoValues", record(kAt, "\"/a\"") + record(kAt, "\"/b\""), kStart},
        RecordCase{"Array", "[" + record(kAt, "\"/a\"") + "]", kStart},
        RecordCase{"ByteOrderMark", "\xEF\xBB\xBF" + record(kAt, "\"/a\""), kStart},
        RecordCase{"InvalidUtf8InString", record(kAt, "\"/a\xFF\""), kStart},
        RecordCase{"MissingAt", "{\"path\":\"/a\"}", kStart},
        RecordCase{"Empty", "", kStart}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChooseStartUrl, NoPathOrNoFileGivesTheStartUrl) {
  ::unsetenv("MIRVA_ZURE_URL");
  EXPECT_EQ(mirva::choose_start_url_from(std::nullopt, kNow), kStart);
  EXPECT_EQ(mirva::choose_start_url_from("/nonexistent/mirva/resume-after-update.json", kNow), kStart);
}

// Anything but a regular file in the record's place is no record: a FIFO
// used to block the start for ever, a link to /dev/zero to be read without
// end. It is left where it is.
TEST_F(RecordFolder, NonRegularRecordIsLeftInPlace) {
  for (const auto kind : test_files::all_specials()) {
    SCOPED_TRACE(test_files::special_name(kind));
    ASSERT_TRUE(test_files::make_special(kind, path_));
    EXPECT_EQ(mirva::choose_start_url_from(path_, kNow), kStart);
    EXPECT_TRUE(std::filesystem::symlink_status(path_).type() != std::filesystem::file_type::not_found);
    std::filesystem::remove_all(path_);
  }
}

TEST_F(RecordFolder, OversizedRecordIsConsumedUnread) {
  std::ofstream(path_, std::ios::binary) << record(kAt, "\"/" + std::string(2u << 20, 'a') + "\"");
  EXPECT_EQ(mirva::choose_start_url_from(path_, kNow), kStart);
  EXPECT_FALSE(std::filesystem::exists(path_));
}

// The JSON reader builds and frees nested values without recursion, so a
// record nested as deep as the size limit allows is refused, not a crash.
TEST_F(RecordFolder, DeeplyNestedRecordIsRefused) {
  const std::size_t depth = 500'000;
  std::ofstream(path_, std::ios::binary) << "{\"at\":" << kAt << ",\"path\":" << std::string(depth, '[')
                                         << std::string(depth, ']') << "}";
  EXPECT_EQ(mirva::choose_start_url_from(path_, kNow), kStart);
  EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST(ChooseStartUrl, EmptyConfiguredUrlStillConsumesTheRecord) {
  const auto folder = std::filesystem::temp_directory_path() / ("mirva-resume-empty-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto path = folder / "resume-after-update.json";
  std::ofstream(path) << record(kAt, "\"/a\"");
  ::setenv("MIRVA_ZURE_URL", "", 1);
  // The origin is empty, so the honoured record gives the bare path.
  EXPECT_EQ(mirva::choose_start_url_from(path, kNow), "/a");
  EXPECT_FALSE(std::filesystem::exists(path));
  ::unsetenv("MIRVA_ZURE_URL");
  std::filesystem::remove_all(folder);
}

}  // namespace

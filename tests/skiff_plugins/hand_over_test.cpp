// The hand-over bytes both ways, the legacy form, and the look-up tries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_instance_channel.h"
#include "skiff/plugins/single_instance/hand_over_data.h"

namespace skiff::plugins::single_instance {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

using namespace std::string_literals;

TEST(HandOverData, EncodesDirectoryThenNulAndEachArgumentWithoutTerminator) {
  struct Case {
    std::string cwd;
    std::vector<std::string> args;
    std::string expected;
  };
  const Case cases[] = {
      {"/home/u", {"/opt/mirva", "dodovuzov://auth?code=1"}, "/home/u\0/opt/mirva\0dodovuzov://auth?code=1"s},
      {"", {"/opt/mirva"}, "\0/opt/mirva"s},
      {"/w", {}, "/w"},
      {"/w", {"prog", ""}, "/w\0prog\0"s},
      // Bytes that are not UTF-8 become U+FFFD (EF BF BD).
      {"/t\xff", {"a\xc3"}, "/t\xef\xbf\xbd\0a\xef\xbf\xbd"s},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encode_hand_over(c.cwd, c.args), bytes(c.expected)) << c.expected;
  }
}

TEST(HandOverData, DecodesBothFormsAndIgnoresOtherTags) {
  struct Case {
    std::uint32_t dw_data;
    std::string data;
    std::optional<HandOver> expected;
  };
  const Case cases[] = {
      {1543, "/w\0prog\0link"s, HandOver{"/w", {"prog", "link"}}},
      {1543, "/only-dir", HandOver{"/only-dir", {}}},
      {1543, "", HandOver{"", {}}},
      {1543, "/w\0prog\0"s, HandOver{"/w", {"prog", ""}}},
      // Empty pieces keep their place: no working directory, an empty
      // argument in the middle.
      {1543, "\0prog\0link"s, HandOver{"", {"prog", "link"}}},
      {1543, "/w\0prog\0\0link"s, HandOver{"/w", {"prog", "", "link"}}},
      {1543, "\0"s, HandOver{"", {""}}},
      {1543, "/w\0a|b"s, HandOver{"/w", {"a|b"}}},
      // The legacy form: up to the first NUL, pieces split at "|".
      {1542, "/w|prog|link\0ignored|x"s, HandOver{"/w", {"prog", "link"}}},
      {1542, "/w|prog", HandOver{"/w", {"prog"}}},
      {1542, "|prog||link", HandOver{"", {"prog", "", "link"}}},
      {1542, "\0after"s, HandOver{"", {}}},
      {1543, "/bad\xe2\x82\0x"s, HandOver{"/bad\xef\xbf\xbd", {"x"}}},
      {1544, "/w\0prog"s, std::nullopt},
      {0, "", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto data = bytes(c.data);
    EXPECT_EQ(decode_hand_over(c.dw_data, data), c.expected) << c.dw_data << " " << c.data;
  }
}

TEST(HandOverData, RoundTripsThroughTheCurrentForm) {
  const std::vector<std::string> args{"/opt/mirva desk/mirva", "한글 인수", "dodovuzov://auth?code=x&state=y"};
  const auto data = encode_hand_over("/home/사용자", args);
  EXPECT_EQ(decode_hand_over(SECOND_INSTANCE_DATA, data), (HandOver{"/home/사용자", args}));
}

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubsequence) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const std::string r = "\xef\xbf\xbd";
  const Case cases[] = {
      {"plain", "plain"},
      {"\xed\x9f\xbf", "\xed\x9f\xbf"},          // U+D7FF stays
      {"\xed\xa0\x80", r + r + r},               // a surrogate: three replacements
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},  // U+1F600
      {"\xf0\x9f\x98", r},                       // truncated at the end: one
      {"\xf0\x9f\x98x", r + "x"},                // cut short: one, then the byte
      {"\xc0\xaf", r + r},                       // overlong
      {"\xf4\x90\x80\x80", r + r + r + r},       // beyond U+10FFFF
      {"\x80", r},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_lossy(c.input), c.expected);
}

TEST(ChannelNames, AppendTheThreeSuffixes) {
  const ChannelNames names = channel_names("com.mirva.desk");
  EXPECT_EQ(names.mutex, "com.mirva.desk-sim");
  EXPECT_EQ(names.klass, "com.mirva.desk-sic");
  EXPECT_EQ(names.window, "com.mirva.desk-siw");
}

struct HandOverFixture : ::testing::Test {
  std::shared_ptr<test::FakeChannelLog> log = std::make_shared<test::FakeChannelLog>();
  std::vector<std::chrono::milliseconds> sleeps;
  Sleeper sleep = [this](std::chrono::milliseconds d) { sleeps.push_back(d); };
  const CopyDataMessage message{SECOND_INSTANCE_DATA, {'/', 'w'}};
};

TEST_F(HandOverFixture, SendsOnceFoundAfterMissesWithTheTimeOut) {
  test::FakeInstanceChannel channel(log, ClaimOutcome::AlreadyClaimed, 39);
  EXPECT_EQ(hand_over(channel, message, sleep), HandOverOutcome::Delivered);
  EXPECT_EQ(log->finds, 40);
  EXPECT_EQ(sleeps, std::vector<std::chrono::milliseconds>(39, std::chrono::milliseconds(25)));
  ASSERT_EQ(log->sent.size(), 1u);
  EXPECT_EQ(log->sent[0], message);
  EXPECT_EQ(log->send_timeouts[0], std::chrono::milliseconds(10'000));
  EXPECT_EQ(log->foreground_grants, 1);
}

TEST_F(HandOverFixture, GivesUpAfterFortyMisses) {
  test::FakeInstanceChannel channel(log, ClaimOutcome::AlreadyClaimed, -1);
  EXPECT_EQ(hand_over(channel, message, sleep), HandOverOutcome::NotFound);
  EXPECT_EQ(log->finds, 40);
  EXPECT_EQ(sleeps.size(), 40u);
  EXPECT_TRUE(log->sent.empty());
}

TEST_F(HandOverFixture, ReportsAFailedSend) {
  test::FakeInstanceChannel channel(log, ClaimOutcome::AlreadyClaimed, 0, /*send_fails=*/true);
  EXPECT_EQ(hand_over(channel, message, sleep), HandOverOutcome::SendFailed);
  EXPECT_TRUE(sleeps.empty());
}

}  // namespace
}  // namespace skiff::plugins::single_instance

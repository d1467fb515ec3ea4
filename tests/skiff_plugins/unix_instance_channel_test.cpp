// The Linux instance channel: the lock, the socket, framing, the peer check
// and the runtime folder rules.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <future>

#include "skiff/plugins/single_instance/hand_over_data.h"
#include "skiff/plugins/single_instance/unix_instance_channel.h"
#include "temp_folder.h"

namespace skiff::plugins::single_instance {
namespace {

constexpr std::string_view kId = "com.example.skiff-test";

std::unique_ptr<InstanceChannel> channel_in(const std::filesystem::path& folder, PeerUidReader uid = socket_peer_uid) {
  auto channel = make_unix_channel(kId, folder, std::move(uid));
  EXPECT_TRUE(channel.has_value()) << channel.error();
  return std::move(*channel);
}

TEST(UnixInstanceChannel, OneClaimAtATimeAndReleaseHandsItOn) {
  plugins::test::TempFolder folder;
  auto first = channel_in(folder.path());
  auto second = channel_in(folder.path());
  EXPECT_EQ(first->claim(), ClaimOutcome::FirstInstance);
  EXPECT_EQ(second->claim(), ClaimOutcome::AlreadyClaimed);
  first->release();
  EXPECT_EQ(second->claim(), ClaimOutcome::FirstInstance);
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "com.example.skiff-test-sim"));
}

TEST(UnixInstanceChannel, DeliversTheMessageAndAnswersAfterTheReceiverRan) {
  plugins::test::TempFolder folder;
  auto first = channel_in(folder.path());
  ASSERT_EQ(first->claim(), ClaimOutcome::FirstInstance);
  std::promise<CopyDataMessage> received;
  ASSERT_TRUE(first->listen([&](const CopyDataMessage& message) {
    received.set_value(message);
    return 7u;
  }));
  struct stat info{};
  ASSERT_EQ(::stat((folder.path() / "com.example.skiff-test-siw").c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 077, 0u);

  auto second = channel_in(folder.path());
  auto peer = second->find();
  ASSERT_NE(peer, nullptr);
  const CopyDataMessage message{SECOND_INSTANCE_DATA, encode_hand_over("/w", std::vector<std::string>{"prog", "x"})};
  auto answer = peer->send(message, std::chrono::milliseconds(2000));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, 7u);
  EXPECT_EQ(received.get_future().get(), message);
}

TEST(UnixInstanceChannel, FramesAreTagSizeAndDataLittleEndian) {
  plugins::test::TempFolder folder;
  auto first = channel_in(folder.path());
  ASSERT_EQ(first->claim(), ClaimOutcome::FirstInstance);
  std::promise<CopyDataMessage> received;
  ASSERT_TRUE(first->listen([&](const CopyDataMessage& message) {
    received.set_value(message);
    return 1u;
  }));
  // A raw client speaking the frame by hand.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = (folder.path() / "com.example.skiff-test-siw").string();
  std::copy(path.begin(), path.end(), address.sun_path);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const unsigned char frame[] = {0x07, 0x06, 0, 0, 3, 0, 0, 0, 'a', 0, 'b'};
  ASSERT_EQ(::write(fd, frame, sizeof frame), static_cast<ssize_t>(sizeof frame));
  unsigned char answer[4] = {};
  ASSERT_EQ(::read(fd, answer, 4), 4);
  ::close(fd);
  EXPECT_EQ(answer[0], 1);
  EXPECT_EQ(answer[1] | answer[2] | answer[3], 0);
  EXPECT_EQ(received.get_future().get(), (CopyDataMessage{1543, {'a', 0, 'b'}}));
}

TEST(UnixInstanceChannel, RefusesAPeerOfAnotherUser) {
  plugins::test::TempFolder folder;
  auto first = channel_in(folder.path(), [](int) { return std::optional<uid_t>(::geteuid() + 1); });
  ASSERT_EQ(first->claim(), ClaimOutcome::FirstInstance);
  std::atomic<int> calls = 0;
  ASSERT_TRUE(first->listen([&](const CopyDataMessage&) {
    ++calls;
    return 1u;
  }));
  auto peer = channel_in(folder.path())->find();
  ASSERT_NE(peer, nullptr);
  auto answer = peer->send({SECOND_INSTANCE_DATA, {'/'}}, std::chrono::milliseconds(2000));
  EXPECT_FALSE(answer.has_value());
  EXPECT_EQ(calls, 0);
}

TEST(UnixInstanceChannel, AfterReleaseNoReceiverIsFoundAndTheSocketIsGone) {
  plugins::test::TempFolder folder;
  auto first = channel_in(folder.path());
  ASSERT_EQ(first->claim(), ClaimOutcome::FirstInstance);
  ASSERT_TRUE(first->listen([](const CopyDataMessage&) { return 1u; }));
  first->release();
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "com.example.skiff-test-siw"));
  EXPECT_EQ(channel_in(folder.path())->find(), nullptr);
}

TEST(UnixInstanceChannel, ReplacesAStaleSocketFile) {
  plugins::test::TempFolder folder;
  // Leave a dead socket file where the receiver belongs.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = (folder.path() / "com.example.skiff-test-siw").string();
  std::copy(path.begin(), path.end(), address.sun_path);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);

  auto next = channel_in(folder.path());
  ASSERT_EQ(next->claim(), ClaimOutcome::FirstInstance);
  EXPECT_TRUE(next->listen([](const CopyDataMessage&) { return 1u; }));
  EXPECT_NE(channel_in(folder.path())->find(), nullptr);
}

TEST(RuntimeFolder, UsesXdgRuntimeDirWhenSet) {
  plugins::test::EnvOverride runtime("XDG_RUNTIME_DIR", "/run/user/4242");
  EXPECT_EQ(runtime_folder(kId), std::filesystem::path("/run/user/4242"));
}

TEST(RuntimeFolder, CreatesAPrivateFolderAndRefusesAnOpenOne) {
  plugins::test::EnvOverride runtime("XDG_RUNTIME_DIR", "");
  ::unsetenv("XDG_RUNTIME_DIR");
  const std::string id = "com.example.skiff-rt-" + std::to_string(::getpid());
  const std::filesystem::path expected = "/tmp/" + id + "-" + std::to_string(::geteuid());
  std::filesystem::remove_all(expected);

  auto created = runtime_folder(id);
  ASSERT_TRUE(created) << created.error();
  EXPECT_EQ(*created, expected);
  struct stat info{};
  ASSERT_EQ(::stat(expected.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_TRUE(runtime_folder(id).has_value());

  ::chmod(expected.c_str(), 0755);
  EXPECT_FALSE(runtime_folder(id).has_value());
  ::chmod(expected.c_str(), 0700);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(expected.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(runtime_folder(id).has_value());
  }
  std::filesystem::remove_all(expected);

  std::filesystem::create_directory_symlink("/tmp", expected);
  EXPECT_FALSE(runtime_folder(id).has_value());
  std::filesystem::remove(expected);
}

}  // namespace
}  // namespace skiff::plugins::single_instance

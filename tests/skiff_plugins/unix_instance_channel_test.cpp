// The Linux instance channel: the lock, the socket, framing, the peer check
// and the runtime folder rules.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "skiff/activation.h"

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

// A connected raw client of the channel's socket; closed at the end.
struct RawClient {
  explicit RawClient(const std::filesystem::path& socket) {
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socket.string();
    std::copy(path.begin(), path.end(), address.sun_path);
    connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;
  ~RawClient() { ::close(fd); }
  bool send_bytes(std::span<const unsigned char> bytes) const {
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  int fd = -1;
  bool connected = false;
};

// A claimed first instance that keeps the first message it receives.
struct Listening {
  explicit Listening(std::uint32_t answer = 1, std::function<void()> on_receive = {}) {
    first = channel_in(folder.path());
    EXPECT_EQ(first->claim(), ClaimOutcome::FirstInstance);
    EXPECT_TRUE(first->listen([this, answer, on_receive](const CopyDataMessage& message) {
      if (on_receive) on_receive();
      received.set_value(message);
      return answer;
    }));
  }
  std::filesystem::path socket() const { return folder.path() / "com.example.skiff-test-siw"; }
  CopyDataMessage message() { return received.get_future().get(); }

  plugins::test::TempFolder folder;
  std::unique_ptr<InstanceChannel> first;
  std::promise<CopyDataMessage> received;
};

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
  Listening listening(7);
  struct stat info{};
  ASSERT_EQ(::stat(listening.socket().c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 077, 0u);

  auto second = channel_in(listening.folder.path());
  auto peer = second->find();
  ASSERT_NE(peer, nullptr);
  const CopyDataMessage message{SECOND_INSTANCE_DATA, encode_hand_over("/w", std::vector<std::string>{"prog", "x"})};
  auto answer = peer->send(message, std::chrono::milliseconds(2000));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, 7u);
  EXPECT_EQ(listening.message(), message);
}

TEST(UnixInstanceChannel, FramesAreTagSizeAndDataLittleEndian) {
  Listening listening;
  // A raw client speaking the frame by hand.
  RawClient client(listening.socket());
  ASSERT_TRUE(client.connected);
  const unsigned char frame[] = {0x07, 0x06, 0, 0, 3, 0, 0, 0, 'a', 0, 'b'};
  ASSERT_TRUE(client.send_bytes(frame));
  unsigned char answer[4] = {};
  ASSERT_EQ(::read(client.fd, answer, 4), 4);
  EXPECT_EQ(answer[0], 1);
  EXPECT_EQ(answer[1] | answer[2] | answer[3], 0);
  EXPECT_EQ(listening.message(), (CopyDataMessage{1543, {'a', 0, 'b'}}));
}

// Senders that never finish their frame: each must not delay a good
// hand-over, whatever the others do meanwhile.
TEST(UnixInstanceChannel, AStalledOrDeadSenderNeverDelaysAGoodHandOver) {
  enum class Stall { Trickle, IdleCrowd, ShortFrame };
  for (const Stall stall : {Stall::Trickle, Stall::IdleCrowd, Stall::ShortFrame}) {
    plugins::test::TempFolder folder;
    auto first = channel_in(folder.path());
    ASSERT_EQ(first->claim(), ClaimOutcome::FirstInstance);
    std::atomic<int> received = 0;
    ASSERT_TRUE(first->listen([&](const CopyDataMessage&) {
      ++received;
      return 1u;
    }));
    const auto socket = folder.path() / "com.example.skiff-test-siw";
    std::vector<std::unique_ptr<RawClient>> stalled;
    std::atomic<bool> trickling = true;
    std::thread trickler;
    switch (stall) {
      case Stall::Trickle:
        // One byte now and then, never a whole frame.
        stalled.push_back(std::make_unique<RawClient>(socket));
        trickler = std::thread([&, fd = stalled.back()->fd] {
          const unsigned char byte = 0x07;
          for (int i = 0; i < 40 && trickling; ++i) {
            (void)::send(fd, &byte, 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
          }
        });
        break;
      case Stall::IdleCrowd:
        // More idle connections than the listen backlog held before.
        for (int i = 0; i < 40; ++i) stalled.push_back(std::make_unique<RawClient>(socket));
        break;
      case Stall::ShortFrame: {
        // A header announcing 4 MiB, then silence.
        stalled.push_back(std::make_unique<RawClient>(socket));
        const unsigned char header[] = {0x07, 0x06, 0, 0, 0, 0, 0x40, 0};
        ASSERT_TRUE(stalled.back()->send_bytes(header));
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto start = std::chrono::steady_clock::now();
    auto peer = channel_in(folder.path())->find();
    ASSERT_NE(peer, nullptr);
    auto answer = peer->send({SECOND_INSTANCE_DATA, {'/'}}, std::chrono::milliseconds(10'000));
    const auto took = std::chrono::steady_clock::now() - start;
    trickling = false;
    if (trickler.joinable()) trickler.join();
    ASSERT_TRUE(answer) << static_cast<int>(stall) << ": " << answer.error();
    EXPECT_EQ(received, 1) << static_cast<int>(stall);
    EXPECT_LT(took, std::chrono::milliseconds(1000)) << static_cast<int>(stall);
    first->release();
  }
}

TEST(UnixInstanceChannel, CutsOffASenderThatOverrunsTheFrameDeadline) {
  plugins::test::TempFolder folder;
  auto made = make_unix_channel(kId, folder.path(), socket_peer_uid, {},
                                ServingLimits{.frame_deadline = std::chrono::milliseconds(300)});
  ASSERT_TRUE(made);
  auto& first = *made;
  ASSERT_EQ(first->claim(), ClaimOutcome::FirstInstance);
  ASSERT_TRUE(first->listen([](const CopyDataMessage&) { return 1u; }));
  RawClient client(folder.path() / "com.example.skiff-test-siw");
  ASSERT_TRUE(client.connected);
  // Keeps sending, a byte every 50 ms: the reads alone never time out.
  const auto start = std::chrono::steady_clock::now();
  bool cut_off = false;
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
    const unsigned char byte = 0;
    if (::send(client.fd, &byte, 1, MSG_NOSIGNAL) != 1) {
      cut_off = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(cut_off);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
}

TEST(UnixInstanceChannel, BeyondTheReaderLimitTheOldestIdleReaderIsCutOff) {
  plugins::test::TempFolder folder;
  auto made = make_unix_channel(kId, folder.path(), socket_peer_uid, {},
                                ServingLimits{.frame_deadline = std::chrono::seconds(10), .max_readers = 1});
  ASSERT_TRUE(made);
  auto& first = *made;
  ASSERT_EQ(first->claim(), ClaimOutcome::FirstInstance);
  std::promise<CopyDataMessage> received;
  ASSERT_TRUE(first->listen([&](const CopyDataMessage& message) {
    received.set_value(message);
    return 1u;
  }));
  const auto socket = folder.path() / "com.example.skiff-test-siw";
  RawClient oldest(socket);
  RawClient newest(socket);
  ASSERT_TRUE(oldest.connected && newest.connected);
  // The oldest, idle, is shut once the newest is taken: its read ends at once,
  // long before the frame deadline.
  const timeval wait{.tv_sec = 2, .tv_usec = 0};
  ASSERT_EQ(::setsockopt(oldest.fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait), 0);
  unsigned char byte = 0;
  EXPECT_EQ(::read(oldest.fd, &byte, 1), 0);
  // The newest is still read and answered.
  const unsigned char frame[] = {0x07, 0x06, 0, 0, 1, 0, 0, 0, '/'};
  ASSERT_TRUE(newest.send_bytes(frame));
  unsigned char answer[4] = {};
  ASSERT_EQ(::read(newest.fd, answer, 4), 4);
  EXPECT_EQ(received.get_future().get(), (CopyDataMessage{1543, {'/'}}));
}

TEST(UnixInstanceChannel, HandsTheLaunchsActivationTokenToTheFirstInstance) {
  std::optional<std::string> token_at_receive;
  (void)take_activation_token();
  Listening listening(1, [&] { token_at_receive = take_activation_token(); });
  set_launch_activation_token("mirva-launch-42_TIME1234");
  const CopyDataMessage message{SECOND_INSTANCE_DATA, encode_hand_over("/w", std::vector<std::string>{"prog"})};
  auto answer = channel_in(listening.folder.path())->find()->send(message, std::chrono::milliseconds(2000));
  set_launch_activation_token("");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(listening.message(), message);
  EXPECT_EQ(token_at_receive, "mirva-launch-42_TIME1234");
}

TEST(UnixInstanceChannel, AnUnusableActivationTokenIsDropped) {
  (void)take_activation_token();
  Listening listening;
  RawClient client(listening.socket());
  // An activation frame ("ACTV") with a space and a newline, then the hand-over.
  const unsigned char frames[] = {'A', 'C', 'T', 'V', 4, 0, 0, 0, 'a', ' ', 'b', '\n',
                                  0x07, 0x06, 0, 0, 1, 0, 0, 0, '/'};
  ASSERT_TRUE(client.send_bytes(frames));
  unsigned char answer[4] = {};
  ASSERT_EQ(::read(client.fd, answer, 4), 4);
  EXPECT_EQ(listening.message(), (CopyDataMessage{1543, {'/'}}));
  EXPECT_EQ(take_activation_token(), std::nullopt);
}

TEST(UnixInstanceChannel, EachLoginSessionHasAChannelOfItsOwn) {
  plugins::test::TempFolder folder;
  auto local = make_unix_channel(kId, folder.path(), socket_peer_uid, "x11-%3A0");
  auto remote = make_unix_channel(kId, folder.path(), socket_peer_uid, "x11-%3A10");
  auto local_again = make_unix_channel(kId, folder.path(), socket_peer_uid, "x11-%3A0");
  ASSERT_TRUE(local && remote && local_again);
  EXPECT_EQ((*local)->claim(), ClaimOutcome::FirstInstance);
  EXPECT_EQ((*remote)->claim(), ClaimOutcome::FirstInstance);
  EXPECT_EQ((*local_again)->claim(), ClaimOutcome::AlreadyClaimed);
  ASSERT_TRUE((*local)->listen([](const CopyDataMessage&) { return 1u; }));
  EXPECT_EQ((*remote)->find(), nullptr);
  EXPECT_NE((*local_again)->find(), nullptr);
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "com.example.skiff-test-siw.x11-%3A0"));
  EXPECT_FALSE(make_unix_channel(kId, folder.path(), socket_peer_uid, "../x").has_value());
}

TEST(SessionKey, TheDisplayFirstThenTheLogindSession) {
  struct Case {
    const char* wayland;
    const char* x;
    const char* session;
    std::string expected;
  };
  const Case cases[] = {
      {"wayland-0", ":0", "3", "wayland-wayland-0"},
      {nullptr, ":0", "3", "x11-%3A0"},
      {"", ":0.1", "3", "x11-%3A0"},           // the screen is not a session of its own
      {nullptr, "unix:0", nullptr, "x11-%3A0"},  // the same display
      {nullptr, ":10.0", nullptr, "x11-%3A10"},
      {nullptr, "host.example:10.0", nullptr, "x11-host.example%3A10"},
      {"/run/user/1000/wayland-1", nullptr, nullptr, "wayland-%2Frun%2Fuser%2F1000%2Fwayland-1"},
      {nullptr, "", "c2", "session-c2"},
      {nullptr, nullptr, "../../etc", "session-..%2F..%2Fetc"},
      {nullptr, nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(session_key(c.wayland, c.x, c.session), c.expected) << c.expected;
  }
  EXPECT_LE(session_key(std::string(300, 'w').c_str(), nullptr, nullptr).size(), 64u);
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

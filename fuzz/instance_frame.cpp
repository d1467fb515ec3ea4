// libFuzzer target: the instance channel's frame reader, fed through a real
// socket of a listening channel. A whole frame reaches the receiver exactly
// and is answered; anything else is dropped without an answer. A first frame
// tagged "ACTV" is the sender's activation token: the message is the next.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "skiff/plugins/single_instance/hand_over_data.h"
#include "skiff/plugins/single_instance/unix_instance_channel.h"
#include "temp_folder.h"

namespace si = skiff::plugins::single_instance;

namespace {

constexpr std::uint32_t kAnswer = 0x01020304;
constexpr std::size_t kMaxMessageBytes = 4u << 20;
constexpr std::uint32_t kActivationTag = 0x56544341;

struct Listener {
  fuzz::TempFolder folder;
  std::unique_ptr<si::InstanceChannel> channel;
  std::mutex mutex;
  std::optional<si::CopyDataMessage> received;

  Listener() {
    auto made = si::make_unix_channel("fuzz.instance", folder.path(), [](int) { return std::optional<uid_t>(::geteuid()); });
    if (!made) std::abort();
    channel = std::move(*made);
    if (channel->claim() != si::ClaimOutcome::FirstInstance) std::abort();
    auto listening = channel->listen([this](const si::CopyDataMessage& message) {
      std::lock_guard guard(mutex);
      received = message;
      return kAnswer;
    });
    if (!listening) std::abort();
  }
  ~Listener() { channel->release(); }

  // Sends the bytes, ends the sending side and reads the whole answer.
  std::vector<std::uint8_t> exchange(const std::uint8_t* data, std::size_t size) {
    const std::string path = (folder.path() / si::channel_names("fuzz.instance").window).string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) std::abort();
    // libFuzzer's timeout alarm interrupts blocking calls: those are retried.
    // The receiver may stop reading early: a refused frame is not an error.
    for (std::size_t sent = 0; sent < size;) {
      const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    std::vector<std::uint8_t> answer;
    std::uint8_t buffer[64];
    for (;;) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      answer.insert(answer.end(), buffer, buffer + n);
    }
    ::close(fd);
    return answer;
  }
};

std::uint32_t u32(const std::uint8_t* in) {
  return std::uint32_t{in[0]} | std::uint32_t{in[1]} << 8 | std::uint32_t{in[2]} << 16 | std::uint32_t{in[3]} << 24;
}

// The frame that starts at `at`, when all of it is there.
std::optional<si::CopyDataMessage> whole_frame(const std::uint8_t* data, std::size_t size, std::size_t& at) {
  if (size - at < 8) return std::nullopt;
  const std::uint32_t length = u32(data + at + 4);
  if (length > kMaxMessageBytes || size - at - 8 < length) return std::nullopt;
  si::CopyDataMessage frame{u32(data + at), std::vector<std::uint8_t>(data + at + 8, data + at + 8 + length)};
  at += 8 + length;
  return frame;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Listener listener;
  {
    std::lock_guard guard(listener.mutex);
    listener.received.reset();
  }
  const std::vector<std::uint8_t> answer = listener.exchange(data, size);

  std::size_t at = 0;
  std::optional<si::CopyDataMessage> expected = whole_frame(data, size, at);
  if (expected && expected->dw_data == kActivationTag) expected = whole_frame(data, size, at);
  std::lock_guard guard(listener.mutex);
  if (!expected) {
    if (!answer.empty() || listener.received) std::abort();
    return 0;
  }
  const std::uint8_t expected_answer[] = {0x04, 0x03, 0x02, 0x01};
  if (answer != std::vector<std::uint8_t>(expected_answer, expected_answer + 4)) std::abort();
  if (listener.received != expected) std::abort();
  return 0;
}

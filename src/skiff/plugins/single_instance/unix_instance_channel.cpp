// The instance channel on Linux: flock on "<id>-sim", a Unix-domain stream
// socket "<id>-siw" (each with the session key); frames are dwData and cbData
// (uint32 little-endian) followed by the data, the answer one uint32
// little-endian. A later start may send one activation frame first: the
// token of its own launch, for the first instance's bring-to-front.
#include "skiff/plugins/single_instance/unix_instance_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "skiff/activation.h"
#include "skiff/plugins/single_instance/hand_over_data.h"
#include "base/unique_fd.h"

namespace skiff::plugins::single_instance {

using base::UniqueFd;
namespace {

using Clock = std::chrono::steady_clock;

// Larger messages are not taken: a command line and a directory fit many
// times over.
constexpr std::uint32_t kMaxMessageBytes = 4u << 20;
// The tag of the activation frame ("ACTV"); its data is the token.
constexpr std::uint32_t kActivationTag = 0x56544341;

std::string errno_text(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

void put_u32(std::uint8_t* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
std::uint32_t get_u32(const std::uint8_t* in) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(in[i]) << (8 * i);
  return value;
}

void append_frame(std::vector<std::uint8_t>& out, std::uint32_t tag, std::span<const std::uint8_t> data) {
  const std::size_t at = out.size();
  out.resize(at + 8 + data.size());
  put_u32(out.data() + at, tag);
  put_u32(out.data() + at + 4, static_cast<std::uint32_t>(data.size()));
  std::copy(data.begin(), data.end(), out.begin() + static_cast<std::ptrdiff_t>(at + 8));
}

bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool read_all(int fd, std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::recv(fd, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Reads `size` bytes unless `deadline` passes first, however the peer
// spreads them out.
bool read_all_by(int fd, std::uint8_t* data, std::size_t size, Clock::time_point deadline) {
  while (size > 0) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd poll_fd{fd, POLLIN, 0};
    const int ready = ::poll(&poll_fd, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60'000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t n = ::recv(fd, data, size, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void set_io_timeout(int fd, std::chrono::milliseconds timeout) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

Result<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof address.sun_path) return std::unexpected("instance socket path too long: " + text);
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

class UnixInstancePeer : public InstancePeer {
 public:
  explicit UnixInstancePeer(UniqueFd fd) : fd_(std::move(fd)) {}

  // Nothing to grant between processes here: the token of this launch goes
  // with the message instead.
  void allow_foreground() override {}

  Result<std::uint32_t> send(const CopyDataMessage& message, std::chrono::milliseconds timeout) override {
    if (message.data.size() > kMaxMessageBytes) return std::unexpected("hand-over message too large");
    set_io_timeout(fd_.get(), timeout);
    std::vector<std::uint8_t> frames;
    if (std::optional<std::string> token = launch_activation_token()) {
      append_frame(frames, kActivationTag, std::span(reinterpret_cast<const std::uint8_t*>(token->data()), token->size()));
    }
    append_frame(frames, message.dw_data, message.data);
    if (!write_all(fd_.get(), frames.data(), frames.size())) return std::unexpected(errno_text("send"));
    std::array<std::uint8_t, 4> answer{};
    if (!read_all(fd_.get(), answer.data(), answer.size())) return std::unexpected(errno_text("receive answer"));
    return get_u32(answer.data());
  }

 private:
  UniqueFd fd_;
};

struct Frame {
  std::uint32_t tag = 0;
  std::vector<std::uint8_t> data;
};

std::optional<Frame> read_frame(int fd, Clock::time_point deadline) {
  std::array<std::uint8_t, 8> header{};
  if (!read_all_by(fd, header.data(), header.size(), deadline)) return std::nullopt;
  Frame frame;
  frame.tag = get_u32(header.data());
  const std::uint32_t size = get_u32(header.data() + 4);
  if (size > kMaxMessageBytes) return std::nullopt;
  frame.data.resize(size);
  if (!read_all_by(fd, frame.data.data(), size, deadline)) return std::nullopt;
  return frame;
}

// Set on the threads that serve connections.
thread_local bool serving_thread = false;

// What the accept thread shares with the threads that serve connections;
// each of those holds it, so it outlives the channel for as long as they run.
struct ServingState {
  std::mutex mutex;  // guards reading and serving (and orders them with stopping)
  std::condition_variable changed;
  std::list<int> reading;  // connections still reading their frame, oldest first
  int serving = 0;         // connections with a thread of their own
};

class UnixInstanceChannel : public InstanceChannel {
 public:
  UnixInstanceChannel(std::filesystem::path lock_path, std::filesystem::path socket_path, PeerUidReader peer_uid,
                      ServingLimits limits)
      : lock_path_(std::move(lock_path)),
        socket_path_(std::move(socket_path)),
        peer_uid_(std::move(peer_uid)),
        limits_(limits) {}
  UnixInstanceChannel(const UnixInstanceChannel&) = delete;
  UnixInstanceChannel& operator=(const UnixInstanceChannel&) = delete;
  ~UnixInstanceChannel() override { release(); }

  Result<ClaimOutcome> claim() override {
    UniqueFd fd(::open(lock_path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return std::unexpected(errno_text("open " + lock_path_.string()));
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno == EWOULDBLOCK) return ClaimOutcome::AlreadyClaimed;
      return std::unexpected(errno_text("lock " + lock_path_.string()));
    }
    lock_fd_ = std::move(fd);
    return ClaimOutcome::FirstInstance;
  }

  std::unique_ptr<InstancePeer> find() override {
    auto address = socket_address(socket_path_);
    if (!address) return nullptr;
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return nullptr;
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) return nullptr;
    return std::make_unique<UnixInstancePeer>(std::move(fd));
  }

  Result<void> listen(MessageReceiver receive) override {
    if (!lock_fd_) return std::unexpected("the instance channel is not claimed");
    if (listen_fd_) return std::unexpected("the instance channel is already listening");
    auto address = socket_address(socket_path_);
    if (!address) return std::unexpected(address.error());
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return std::unexpected(errno_text("socket"));
    // Holding the lock, a socket file left behind by an earlier first
    // instance is stale.
    ::unlink(socket_path_.c_str());
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
      return std::unexpected(errno_text("bind " + socket_path_.string()));
    }
    bound_ = true;
    ::chmod(socket_path_.c_str(), 0600);
    if (::listen(fd.get(), 64) != 0) return std::unexpected(errno_text("listen"));
    listen_fd_ = std::move(fd);
    stopping_ = false;
    auto shared_receive = std::make_shared<const MessageReceiver>(std::move(receive));
    accept_thread_ = std::thread([this, shared_receive] { accept_loop(shared_receive); });
    return {};
  }

  void release() override {
    std::lock_guard release_guard(release_mutex_);
    {
      std::lock_guard guard(serving_->mutex);
      stopping_ = true;
      for (const int fd : serving_->reading) ::shutdown(fd, SHUT_RDWR);
    }
    serving_->changed.notify_all();
    if (listen_fd_) ::shutdown(listen_fd_.get(), SHUT_RDWR);
    if (accept_thread_.joinable()) {
      if (accept_thread_.get_id() == std::this_thread::get_id()) {
        accept_thread_.detach();
      } else {
        accept_thread_.join();
      }
    }
    {
      // The connections still served end soon: their reads are cut off and
      // a receiver that runs is not waited for past the plugin's stop.
      std::unique_lock guard(serving_->mutex);
      const int own = serving_thread ? 1 : 0;
      serving_->changed.wait(guard, [&] { return serving_->serving <= own; });
    }
    if (bound_) {
      ::unlink(socket_path_.c_str());
      bound_ = false;
    }
    listen_fd_.reset();
    lock_fd_.reset();
  }

 private:
  void accept_loop(const std::shared_ptr<const MessageReceiver>& receive) {
    while (!stopping_) {
      {
        // Beyond the limit, wait for a connection to end before taking more.
        std::unique_lock guard(serving_->mutex);
        serving_->changed.wait(guard, [&] { return stopping_ || serving_->serving < limits_.max_connections; });
        if (stopping_) return;
      }
      UniqueFd connection(::accept4(listen_fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!connection) {
        if (stopping_) return;
        if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE || errno == ENOBUFS ||
            errno == ENOMEM) {
          continue;
        }
        return;
      }
      {
        std::lock_guard guard(serving_->mutex);
        if (stopping_) return;
        // The oldest reader gives way: it has had the longest to send.
        if (static_cast<int>(serving_->reading.size()) >= limits_.max_readers) {
          ::shutdown(serving_->reading.front(), SHUT_RDWR);
          serving_->reading.pop_front();
        }
        serving_->reading.push_back(connection.get());
        ++serving_->serving;
      }
      const Clock::time_point deadline = Clock::now() + limits_.frame_deadline;
      std::thread([this, state = serving_, receive, deadline, fd = std::move(connection)]() mutable {
        serving_thread = true;
        serve(fd.get(), deadline, *receive);
        // From here on only what the thread holds: the channel may be gone
        // once the count drops.
        {
          std::lock_guard guard(state->mutex);
          state->reading.remove(fd.get());
          fd.reset();
          --state->serving;
        }
        state->changed.notify_all();
      }).detach();
    }
  }

  // One message from a peer of our own user, answered after the receiver ran.
  void serve(int fd, Clock::time_point deadline, const MessageReceiver& receive) {
    const std::optional<uid_t> uid = peer_uid_(fd);
    if (!uid || *uid != ::geteuid()) return;
    std::optional<Frame> frame = read_frame(fd, deadline);
    std::optional<std::string> token;
    if (frame && frame->tag == kActivationTag) {
      const std::string_view text(reinterpret_cast<const char*>(frame->data.data()), frame->data.size());
      if (is_usable_activation_token(text)) token.emplace(text);
      frame = read_frame(fd, deadline);
    }
    {
      // Read in full: a reader no longer, so no later connection cuts it off.
      std::lock_guard guard(serving_->mutex);
      serving_->reading.remove(fd);
      if (!frame || stopping_) return;
    }
    if (token) offer_activation_token(std::move(*token));
    std::array<std::uint8_t, 4> answer{};
    put_u32(answer.data(), receive(CopyDataMessage{frame->tag, std::move(frame->data)}));
    ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  }

  std::filesystem::path lock_path_;
  std::filesystem::path socket_path_;
  PeerUidReader peer_uid_;
  const ServingLimits limits_;
  UniqueFd lock_fd_;
  UniqueFd listen_fd_;
  bool bound_ = false;
  std::atomic<bool> stopping_{false};
  std::thread accept_thread_;
  std::mutex release_mutex_;  // one release at a time
  const std::shared_ptr<ServingState> serving_ = std::make_shared<ServingState>();
};

// Keeps letters, digits, '.', '-' and '_'; every other byte becomes "%XX".
std::string file_name_piece(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string piece;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '-' || c == '_';
    if (plain) {
      piece.push_back(c);
    } else {
      piece += {'%', kHex[byte >> 4], kHex[byte & 15]};
    }
  }
  return piece;
}

// "host:display.screen" without the screen; "unix" and no host are the same.
std::string x_display_without_screen(std::string_view display) {
  const std::size_t colon = display.rfind(':');
  if (colon == std::string_view::npos) return std::string(display);
  std::string_view host = display.substr(0, colon);
  std::string_view number = display.substr(colon + 1);
  if (const std::size_t dot = number.find('.'); dot != std::string_view::npos) number = number.substr(0, dot);
  if (host == "unix") host = {};
  return std::string(host) + ":" + std::string(number);
}

}  // namespace

std::string session_key(const char* wayland_display, const char* x_display, const char* logind_session) {
  // Longer keys are cut, so the socket path stays within its limit.
  constexpr std::size_t kMaxKey = 64;
  std::string key;
  if (wayland_display != nullptr && wayland_display[0] != '\0') {
    key = "wayland-" + file_name_piece(wayland_display);
  } else if (x_display != nullptr && x_display[0] != '\0') {
    key = "x11-" + file_name_piece(x_display_without_screen(x_display));
  } else if (logind_session != nullptr && logind_session[0] != '\0') {
    key = "session-" + file_name_piece(logind_session);
  }
  if (key.size() > kMaxKey) key.resize(kMaxKey);
  return key;
}

std::string session_key_from_environment() {
  return session_key(std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"), std::getenv("XDG_SESSION_ID"));
}

std::optional<uid_t> socket_peer_uid(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return std::nullopt;
  return credentials.uid;
}

Result<std::filesystem::path> runtime_folder(std::string_view identifier) {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
    return std::filesystem::path(runtime);
  }
  const uid_t uid = ::geteuid();
  const std::filesystem::path folder = "/tmp/" + std::string(identifier) + "-" + std::to_string(uid);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(errno_text("mkdir " + folder.string()));
  struct stat info{};
  if (::lstat(folder.c_str(), &info) != 0) return std::unexpected(errno_text("stat " + folder.string()));
  if (!S_ISDIR(info.st_mode)) return std::unexpected(folder.string() + " is not a folder");
  if (info.st_uid != uid) return std::unexpected(folder.string() + " belongs to another user");
  if ((info.st_mode & 077) != 0) return std::unexpected(folder.string() + " is open to other users");
  return folder;
}

Result<std::unique_ptr<InstanceChannel>> make_unix_channel(std::string_view identifier, std::filesystem::path folder,
                                                           PeerUidReader peer_uid, std::string_view session,
                                                           ServingLimits limits) {
  if (identifier.empty() || identifier.find('/') != std::string_view::npos) {
    return std::unexpected("unusable application identifier for the instance channel: " + std::string(identifier));
  }
  if (session.find('/') != std::string_view::npos) return std::unexpected("unusable session key: " + std::string(session));
  const ChannelNames names = channel_names(identifier);
  const std::string suffix = session.empty() ? std::string() : "." + std::string(session);
  const std::filesystem::path lock = folder / (names.mutex + suffix);
  const std::filesystem::path socket = folder / (names.window + suffix);
  if (auto address = socket_address(socket); !address) return std::unexpected(address.error());
  return std::make_unique<UnixInstanceChannel>(lock, socket, std::move(peer_uid), limits);
}

Result<std::unique_ptr<InstanceChannel>> make_unix_channel(std::string_view identifier) {
  auto folder = runtime_folder(identifier);
  if (!folder) return std::unexpected(folder.error());
  return make_unix_channel(identifier, std::move(*folder), socket_peer_uid, session_key_from_environment());
}

}  // namespace skiff::plugins::single_instance

// The instance channel on Linux: flock on "<id>-sim", a Unix-domain stream
// socket "<id>-siw"; frames are dwData and cbData (uint32 little-endian)
// followed by the data, the answer one uint32 little-endian.
#include "skiff/plugins/single_instance/unix_instance_channel.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "skiff/plugins/single_instance/hand_over_data.h"
#include "skiff/plugins/single_instance/unique_fd.h"

namespace skiff::plugins::single_instance {
namespace {

// Larger messages are not taken: a command line and a directory fit many
// times over.
constexpr std::uint32_t kMaxMessageBytes = 4u << 20;

std::string errno_text(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

void put_u32(std::uint8_t* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
std::uint32_t get_u32(const std::uint8_t* in) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(in[i]) << (8 * i);
  return value;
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

  // Bringing a window to the front needs no grant from another process here.
  void allow_foreground() override {}

  Result<std::uint32_t> send(const CopyDataMessage& message, std::chrono::milliseconds timeout) override {
    if (message.data.size() > kMaxMessageBytes) return std::unexpected("hand-over message too large");
    set_io_timeout(fd_.get(), timeout);
    std::vector<std::uint8_t> frame(8 + message.data.size());
    put_u32(frame.data(), message.dw_data);
    put_u32(frame.data() + 4, static_cast<std::uint32_t>(message.data.size()));
    std::copy(message.data.begin(), message.data.end(), frame.begin() + 8);
    if (!write_all(fd_.get(), frame.data(), frame.size())) return std::unexpected(errno_text("send"));
    std::array<std::uint8_t, 4> answer{};
    if (!read_all(fd_.get(), answer.data(), answer.size())) return std::unexpected(errno_text("receive answer"));
    return get_u32(answer.data());
  }

 private:
  UniqueFd fd_;
};

class UnixInstanceChannel : public InstanceChannel {
 public:
  UnixInstanceChannel(std::filesystem::path lock_path, std::filesystem::path socket_path, PeerUidReader peer_uid)
      : lock_path_(std::move(lock_path)), socket_path_(std::move(socket_path)), peer_uid_(std::move(peer_uid)) {}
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
    if (::listen(fd.get(), 16) != 0) return std::unexpected(errno_text("listen"));
    listen_fd_ = std::move(fd);
    stopping_ = false;
    accept_thread_ = std::thread([this, receive = std::move(receive)] { accept_loop(receive); });
    return {};
  }

  void release() override {
    std::lock_guard release_guard(release_mutex_);
    {
      std::lock_guard guard(connection_mutex_);
      stopping_ = true;
      if (connection_fd_ >= 0) ::shutdown(connection_fd_, SHUT_RDWR);
    }
    if (listen_fd_) ::shutdown(listen_fd_.get(), SHUT_RDWR);
    if (accept_thread_.joinable()) {
      if (accept_thread_.get_id() == std::this_thread::get_id()) {
        accept_thread_.detach();
      } else {
        accept_thread_.join();
      }
    }
    if (bound_) {
      ::unlink(socket_path_.c_str());
      bound_ = false;
    }
    listen_fd_.reset();
    lock_fd_.reset();
  }

 private:
  void accept_loop(const MessageReceiver& receive) {
    while (!stopping_) {
      UniqueFd connection(::accept4(listen_fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!connection) {
        if (stopping_) return;
        if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE || errno == ENOBUFS ||
            errno == ENOMEM) {
          continue;
        }
        return;
      }
      serve(connection.get(), receive);
    }
  }

  // One message from a peer of our own user, answered after the receiver ran.
  void serve(int fd, const MessageReceiver& receive) {
    const std::optional<uid_t> uid = peer_uid_(fd);
    if (!uid || *uid != ::geteuid()) return;
    std::optional<CopyDataMessage> message = read_message(fd);
    if (!message || stopping_) return;
    std::array<std::uint8_t, 4> answer{};
    put_u32(answer.data(), receive(*message));
    write_all(fd, answer.data(), answer.size());
  }

  // Reads one frame; a release meanwhile cuts a slow peer off. The answer
  // is written outside this window, so a release right after the receiver
  // ran still lets it out.
  std::optional<CopyDataMessage> read_message(int fd) {
    {
      std::lock_guard guard(connection_mutex_);
      if (stopping_) return std::nullopt;
      connection_fd_ = fd;
    }
    std::optional<CopyDataMessage> message = read_frame(fd);
    std::lock_guard guard(connection_mutex_);
    connection_fd_ = -1;
    return message;
  }

  static std::optional<CopyDataMessage> read_frame(int fd) {
    set_io_timeout(fd, kSendTimeout);
    std::array<std::uint8_t, 8> header{};
    if (!read_all(fd, header.data(), header.size())) return std::nullopt;
    CopyDataMessage message;
    message.dw_data = get_u32(header.data());
    const std::uint32_t size = get_u32(header.data() + 4);
    if (size > kMaxMessageBytes) return std::nullopt;
    message.data.resize(size);
    if (!read_all(fd, message.data.data(), size)) return std::nullopt;
    return message;
  }

  std::filesystem::path lock_path_;
  std::filesystem::path socket_path_;
  PeerUidReader peer_uid_;
  UniqueFd lock_fd_;
  UniqueFd listen_fd_;
  bool bound_ = false;
  std::atomic<bool> stopping_{false};
  std::thread accept_thread_;
  std::mutex release_mutex_;     // one release at a time
  std::mutex connection_mutex_;  // guards connection_fd_ (and orders it with stopping_)
  int connection_fd_ = -1;
};

}  // namespace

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
                                                           PeerUidReader peer_uid) {
  const ChannelNames names = channel_names(identifier);
  if (identifier.empty() || identifier.find('/') != std::string_view::npos) {
    return std::unexpected("unusable application identifier for the instance channel: " + std::string(identifier));
  }
  if (auto address = socket_address(folder / names.window); !address) return std::unexpected(address.error());
  return std::make_unique<UnixInstanceChannel>(folder / names.mutex, folder / names.window, std::move(peer_uid));
}

Result<std::unique_ptr<InstanceChannel>> make_unix_channel(std::string_view identifier) {
  auto folder = runtime_folder(identifier);
  if (!folder) return std::unexpected(folder.error());
  return make_unix_channel(identifier, std::move(*folder), socket_peer_uid);
}

}  // namespace skiff::plugins::single_instance

// The instance channel on Linux: an exclusive lock on a file of the mutex
// name and a Unix-domain stream socket of the window name, both in the user's
// runtime folder and keyed by the login session; messages only from peers of
// the same user.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "skiff/plugins/single_instance/instance_channel.h"

namespace skiff::plugins::single_instance {

// The user id of the process at the other end of a connected socket.
using PeerUidReader = std::function<std::optional<uid_t>(int fd)>;

// The folder for the channel: $XDG_RUNTIME_DIR, else /tmp/<identifier>-<uid>
// (created with mode 0700; refused when it exists with another owner, a wider
// mode or not as a folder).
Result<std::filesystem::path> runtime_folder(std::string_view identifier);

// What tells one login session of the user from another, as a piece of a
// file name: the display the session's programs show on (a Wayland display,
// else the X display without its screen), else the logind session id; empty
// when there is neither. Every program of a graphical session shares its
// display, while the session id is missing from programs the user's service
// manager starts (a browser started through D-Bus), so the display comes first.
std::string session_key(const char* wayland_display, const char* x_display, const char* logind_session);
std::string session_key_from_environment();

// SO_PEERCRED's uid.
std::optional<uid_t> socket_peer_uid(int fd);

// How the first instance serves later starts: each connection must bring its
// whole frame within `frame_deadline`; up to `max_readers` connections are
// read at once (the oldest gives way to a new one beyond that), and up to
// `max_connections` are open in all.
struct ServingLimits {
  std::chrono::milliseconds frame_deadline{5'000};
  int max_readers = 16;
  int max_connections = 32;
};

Result<std::unique_ptr<InstanceChannel>> make_unix_channel(std::string_view identifier);
// The lock "<identifier>-sim" and the socket "<identifier>-siw" in `folder`,
// each followed by "." and `session` when that is not empty.
Result<std::unique_ptr<InstanceChannel>> make_unix_channel(std::string_view identifier, std::filesystem::path folder,
                                                           PeerUidReader peer_uid, std::string_view session = {},
                                                           ServingLimits limits = {});

}  // namespace skiff::plugins::single_instance

// The instance channel on Linux: an exclusive lock on a file of the mutex
// name and a Unix-domain stream socket of the window name, both in the user's
// runtime folder; messages only from peers of the same user.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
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

// SO_PEERCRED's uid.
std::optional<uid_t> socket_peer_uid(int fd);

Result<std::unique_ptr<InstanceChannel>> make_unix_channel(std::string_view identifier);
Result<std::unique_ptr<InstanceChannel>> make_unix_channel(std::string_view identifier, std::filesystem::path folder,
                                                           PeerUidReader peer_uid);

}  // namespace skiff::plugins::single_instance

// The instance channel on Windows: a named mutex of the mutex name marks the
// first instance; a hidden window of the class and title names receives
// WM_COPYDATA messages from later starts of the same logon session.
#pragma once

#include <memory>
#include <string_view>

#include "skiff/plugins/single_instance/instance_channel.h"

namespace skiff::plugins::single_instance {

// The receiver runs on a thread of the channel that owns the instance window
// and pumps its messages; a sender waits in SendMessageTimeoutW meanwhile.
Result<std::unique_ptr<InstanceChannel>> make_win32_channel(std::string_view identifier);

}  // namespace skiff::plugins::single_instance

// The instance channel: the first-instance claim, the look-up of the first
// instance's receiver and the hand-over message between two starts.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "skiff/types.h"

namespace skiff::plugins::single_instance {

// A copy-data message: a tag and its bytes.
struct CopyDataMessage {
  std::uint32_t dw_data = 0;
  std::vector<std::uint8_t> data;
  friend bool operator==(const CopyDataMessage&, const CopyDataMessage&) = default;
};

// The receiver of the first instance: handles one message and gives the
// answer sent back to the sender.
using MessageReceiver = std::function<std::uint32_t(const CopyDataMessage& message)>;

enum class ClaimOutcome { FirstInstance, AlreadyClaimed };

// The first instance's receiver as a later start found it.
class InstancePeer {
 public:
  virtual ~InstancePeer() = default;
  // Lets the owner of the receiver bring its window to the front (where the
  // system asks for that permission).
  virtual void allow_foreground() = 0;
  // Sends the message and waits up to `timeout` for the answer.
  virtual Result<std::uint32_t> send(const CopyDataMessage& message, std::chrono::milliseconds timeout) = 0;
};

class InstanceChannel {
 public:
  virtual ~InstanceChannel() = default;
  // Claims the first-instance mark for this process.
  virtual Result<ClaimOutcome> claim() = 0;
  // One look for the first instance's receiver; nullptr when there is none.
  virtual std::unique_ptr<InstancePeer> find() = 0;
  // Starts receiving messages (first instance). `receive` runs on a thread
  // of the channel.
  virtual Result<void> listen(MessageReceiver receive) = 0;
  // Gives the claim and the receiver up; the next start is a first instance.
  virtual void release() = 0;
};

using Sleeper = std::function<void(std::chrono::milliseconds)>;

inline constexpr int kFindTries = 40;
inline constexpr std::chrono::milliseconds kFindRetryDelay{25};
inline constexpr std::chrono::milliseconds kSendTimeout{10'000};

enum class HandOverOutcome { Delivered, NotFound, SendFailed };

// Looks for the first instance up to 40 times, 25 ms apart, and sends the
// message once found (answer not looked at).
HandOverOutcome hand_over(InstanceChannel& channel, const CopyDataMessage& message, const Sleeper& sleep);

}  // namespace skiff::plugins::single_instance

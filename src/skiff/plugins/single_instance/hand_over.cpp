// The later start's side of the hand-over: find the first instance, then send.
#include "skiff/plugins/single_instance/instance_channel.h"

namespace skiff::plugins::single_instance {

HandOverOutcome hand_over(InstanceChannel& channel, const CopyDataMessage& message, const Sleeper& sleep) {
  std::unique_ptr<InstancePeer> peer;
  for (int attempt = 0; attempt < kFindTries; ++attempt) {
    peer = channel.find();
    if (peer) break;
    sleep(kFindRetryDelay);
  }
  if (!peer) return HandOverOutcome::NotFound;
  peer->allow_foreground();
  return peer->send(message, kSendTimeout) ? HandOverOutcome::Delivered : HandOverOutcome::SendFailed;
}

}  // namespace skiff::plugins::single_instance

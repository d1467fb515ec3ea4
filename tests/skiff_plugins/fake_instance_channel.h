// A recording instance channel: claims, look-ups and messages in memory.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "skiff/plugins/single_instance/instance_channel.h"

namespace skiff::plugins::single_instance::test {

struct FakeChannelLog {
  int claims = 0;
  int finds = 0;
  int releases = 0;
  int foreground_grants = 0;
  std::vector<CopyDataMessage> sent;
  std::vector<std::chrono::milliseconds> send_timeouts;
  MessageReceiver receiver;
  // Called with each message as it is sent (a forked child reports it here).
  std::function<void(const CopyDataMessage&)> on_send;
};

class FakeInstanceChannel : public InstanceChannel {
 public:
  FakeInstanceChannel(std::shared_ptr<FakeChannelLog> log, ClaimOutcome outcome, int misses_before_found,
                      bool send_fails = false)
      : log_(std::move(log)), outcome_(outcome), misses_(misses_before_found), send_fails_(send_fails) {}

  Result<ClaimOutcome> claim() override {
    ++log_->claims;
    if (claim_error) return std::unexpected(*claim_error);
    return outcome_;
  }
  std::unique_ptr<InstancePeer> find() override {
    ++log_->finds;
    if (misses_ < 0 || log_->finds <= misses_) return nullptr;
    return std::make_unique<Peer>(log_, send_fails_);
  }
  Result<void> listen(MessageReceiver receive) override {
    log_->receiver = std::move(receive);
    return {};
  }
  void release() override { ++log_->releases; }

  // When set, claim() fails with this text.
  std::optional<std::string> claim_error;

 private:
  class Peer : public InstancePeer {
   public:
    Peer(std::shared_ptr<FakeChannelLog> log, bool fails) : log_(std::move(log)), fails_(fails) {}
    void allow_foreground() override { ++log_->foreground_grants; }
    Result<std::uint32_t> send(const CopyDataMessage& message, std::chrono::milliseconds timeout) override {
      log_->sent.push_back(message);
      if (log_->on_send) log_->on_send(message);
      log_->send_timeouts.push_back(timeout);
      if (fails_) return std::unexpected("timed out");
      return 1u;
    }

   private:
    std::shared_ptr<FakeChannelLog> log_;
    bool fails_;
  };

  std::shared_ptr<FakeChannelLog> log_;
  ClaimOutcome outcome_;
  int misses_;  // looks that find nothing; negative: never found
  bool send_fails_;
};

}  // namespace skiff::plugins::single_instance::test

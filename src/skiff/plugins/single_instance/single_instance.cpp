// The single-instance plugin: claim or hand over during the build; in the
// first instance, hand each message to the callback on the main thread.
#include "skiff/plugins/single_instance/single_instance.h"

#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "skiff/plugins/single_instance/hand_over_data.h"
#include "skiff/plugins/single_instance/unix_instance_channel.h"

namespace skiff::plugins::single_instance {
namespace {

std::string current_directory() {
  std::vector<char> buffer(4096);
  while (true) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
    if (errno != ERANGE || buffer.size() > (1u << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
}

// Set once by whoever finishes first: the callback on the main thread, the
// task being dropped unrun, or the plugin stopping.
class Completion {
 public:
  void finish() {
    {
      std::lock_guard guard(mutex_);
      done_ = true;
    }
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock guard(mutex_);
    changed_.wait(guard, [&] { return done_; });
  }

 private:
  std::mutex mutex_;  // guards done_
  std::condition_variable changed_;
  bool done_ = false;
};

class FinishOnDestroy {
 public:
  explicit FinishOnDestroy(std::shared_ptr<Completion> completion) : completion_(std::move(completion)) {}
  FinishOnDestroy(const FinishOnDestroy&) = delete;
  FinishOnDestroy& operator=(const FinishOnDestroy&) = delete;
  ~FinishOnDestroy() { completion_->finish(); }

 private:
  std::shared_ptr<Completion> completion_;
};

// What the receiver thread shares with the plugin.
struct ReceiverState {
  SecondInstanceCallback callback;
  std::weak_ptr<detail::AppCore> core;
  std::mutex mutex;  // guards pending and stopped
  std::vector<std::shared_ptr<Completion>> pending;
  bool stopped = false;

  bool is_stopped() {
    std::lock_guard guard(mutex);
    return stopped;
  }

  void stop() {
    std::vector<std::shared_ptr<Completion>> waiting;
    {
      std::lock_guard guard(mutex);
      stopped = true;
      waiting.swap(pending);
    }
    for (auto& completion : waiting) completion->finish();
  }
};

// Decodes one message and runs the callback on the main thread, answering
// once it has run (or can no longer run).
std::uint32_t receive(const std::shared_ptr<ReceiverState>& state, const CopyDataMessage& message) {
  std::optional<HandOver> hand_over = decode_hand_over(message.dw_data, message.data);
  if (!hand_over) return kReceiverAnswer;
  std::shared_ptr<detail::AppCore> core = state->core.lock();
  if (!core) return kReceiverAnswer;
  auto completion = std::make_shared<Completion>();
  {
    std::lock_guard guard(state->mutex);
    if (state->stopped) return kReceiverAnswer;
    state->pending.push_back(completion);
  }
  {
    const AppHandle app(core);
    // Finishes when the task has run, or when it is dropped unrun (the loop is gone).
    auto finisher = std::make_shared<FinishOnDestroy>(completion);
    app.run_on_main_thread([state, app, finisher, hand_over = std::move(*hand_over)]() mutable {
      // After the clean-up this process no longer serves later starts.
      if (!state->is_stopped()) state->callback(app, std::move(hand_over.args), std::move(hand_over.cwd));
      finisher.reset();
    });
  }
  core.reset();
  completion->wait();
  std::lock_guard guard(state->mutex);
  std::erase(state->pending, completion);
  return kReceiverAnswer;
}

class SingleInstancePlugin : public Plugin {
 public:
  SingleInstancePlugin(SecondInstanceCallback callback, ChannelFactory make_channel, Sleeper sleep)
      : make_channel_(std::move(make_channel)), sleep_(std::move(sleep)), state_(std::make_shared<ReceiverState>()) {
    state_->callback = std::move(callback);
  }
  SingleInstancePlugin(const SingleInstancePlugin&) = delete;
  SingleInstancePlugin& operator=(const SingleInstancePlugin&) = delete;
  ~SingleInstancePlugin() override { give_up_claim(); }

  std::string_view name() const override { return "single-instance"; }

  Result<void> initialize(const AppHandle& app, const nlohmann::json&) override {
    // Only a claim that another start holds makes this a later start. A
    // channel that cannot be set up or claimed leaves this process a first
    // instance, without a receiver for later starts.
    auto channel = make_channel_(app.identifier());
    if (!channel) return {};
    channel_ = std::move(*channel);
    auto claim = channel_->claim();
    if (!claim) return {};
    if (*claim == ClaimOutcome::AlreadyClaimed) hand_over_and_exit(app);
    state_->core = app.core();
    auto receiver = [state = state_](const CopyDataMessage& message) { return receive(state, message); };
    if (auto listening = channel_->listen(std::move(receiver)); !listening) return std::unexpected(listening.error());
    return {};
  }

  void cleanup_before_exit(const AppHandle&) override { give_up_claim(); }

 private:
  [[noreturn]] void hand_over_and_exit(const AppHandle& app) {
    const CopyDataMessage message{SECOND_INSTANCE_DATA, encode_hand_over(current_directory(), app.args())};
    hand_over(*channel_, message, sleep_);
    app.cleanup_before_exit();
    app.exit(0);
  }

  void give_up_claim() {
    state_->stop();
    if (channel_) channel_->release();
  }

  ChannelFactory make_channel_;
  Sleeper sleep_;
  std::shared_ptr<ReceiverState> state_;
  std::unique_ptr<InstanceChannel> channel_;
};

}  // namespace

std::shared_ptr<Plugin> init_with_channel(SecondInstanceCallback callback, ChannelFactory make_channel, Sleeper sleep) {
  return std::make_shared<SingleInstancePlugin>(std::move(callback), std::move(make_channel), std::move(sleep));
}

std::shared_ptr<Plugin> init(SecondInstanceCallback callback) {
  return init_with_channel(
      std::move(callback), [](std::string_view identifier) { return make_unix_channel(identifier); },
      [](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); });
}

}  // namespace skiff::plugins::single_instance

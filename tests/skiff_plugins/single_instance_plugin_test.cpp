// The single-instance plugin on the fake runtime: the first instance's
// receiver and the later start's hand-over and exit.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <thread>

#include "child_process.h"
#include "fake_instance_channel.h"
#include "temp_folder.h"
#include "skiff/plugins/single_instance/hand_over_data.h"
#include "skiff/plugins/single_instance/single_instance.h"
#include "skiff/testing/test_app.h"

namespace skiff::plugins::single_instance {
namespace {

struct Call {
  std::vector<std::string> args;
  std::string cwd;
  std::thread::id thread;
};

// Reports its initialization on standard error (seen from a forked child).
class AnnouncingPlugin : public Plugin {
 public:
  std::string_view name() const override { return "announcing"; }
  Result<void> initialize(const AppHandle&, const nlohmann::json&) override {
    std::fputs("later plugin initialized\n", stderr);
    return {};
  }
  void cleanup_before_exit(const AppHandle&) override { std::fputs("cleanup ran\n", stderr); }
};

struct FirstInstance : ::testing::Test {
  void SetUp() override {
    auto plugin = init_with_channel(
        [this](const AppHandle&, std::vector<std::string> args, std::string cwd) {
          calls.push_back({std::move(args), std::move(cwd), std::this_thread::get_id()});
        },
        [this](std::string_view) -> Result<std::unique_ptr<InstanceChannel>> {
          return std::make_unique<test::FakeInstanceChannel>(log, ClaimOutcome::FirstInstance, 0);
        },
        [](std::chrono::milliseconds) {});
    auto built = skiff::testing::make_test_app({.plugins = {plugin}});
    ASSERT_TRUE(built) << built.error();
    app.emplace(std::move(*built));
    ASSERT_TRUE(log->receiver);
  }

  // Sends from another thread, as the channel's accept thread does, and
  // runs the main thread's tasks until the answer comes.
  std::uint32_t deliver(const CopyDataMessage& message) {
    auto answer = std::async(std::launch::async, [&] { return log->receiver(message); });
    while (answer.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) app->runtime->drain_tasks();
    return answer.get();
  }

  std::shared_ptr<test::FakeChannelLog> log = std::make_shared<test::FakeChannelLog>();
  std::vector<Call> calls;
  std::optional<skiff::testing::TestApp> app;
};

TEST_F(FirstInstance, ClaimsAndListensWithoutSendingAnything) {
  EXPECT_EQ(log->claims, 1);
  EXPECT_EQ(log->finds, 0);
}

TEST_F(FirstInstance, RunsTheCallbackOnTheMainThreadBeforeAnswering) {
  EXPECT_EQ(deliver({SECOND_INSTANCE_DATA, encode_hand_over("/w", std::vector<std::string>{"prog", "link"})}), 1u);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args, (std::vector<std::string>{"prog", "link"}));
  EXPECT_EQ(calls[0].cwd, "/w");
  EXPECT_EQ(calls[0].thread, std::this_thread::get_id());
}

TEST_F(FirstInstance, AnswersTrueToEveryTagButCallsBackOnlyForKnownOnes) {
  const std::string legacy = "/w|prog";
  EXPECT_EQ(deliver({SECOND_INSTANCE_DATA_LEGACY, {legacy.begin(), legacy.end()}}), 1u);
  EXPECT_EQ(deliver({4711, {'x'}}), 1u);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args, std::vector<std::string>{"prog"});
}

TEST_F(FirstInstance, CleanUpReleasesTheChannelAndFreesAWaitingReceiver) {
  auto answer = std::async(std::launch::async, [&] { return log->receiver({SECOND_INSTANCE_DATA, {'/'}}); });
  while (app->runtime->pending_tasks() == 0) std::this_thread::yield();
  app->handle().cleanup_before_exit();
  EXPECT_EQ(answer.get(), 1u);
  EXPECT_GE(log->releases, 1);
  // The hand-over that was still waiting is dropped.
  app->runtime->drain_tasks();
  EXPECT_TRUE(calls.empty());
}

TEST(UnusableChannel, LeavesTheProcessAFirstInstanceWithoutAReceiver) {
  enum class Failure { Channel, Claim };
  for (const Failure failure : {Failure::Channel, Failure::Claim}) {
    auto log = std::make_shared<test::FakeChannelLog>();
    const plugins::test::ChildOutcome outcome = plugins::test::run_in_child([&] {
      auto plugin = init_with_channel(
          [](const AppHandle&, std::vector<std::string>, std::string) {},
          [&](std::string_view) -> Result<std::unique_ptr<InstanceChannel>> {
            if (failure == Failure::Channel) return std::unexpected("/tmp/x belongs to another user");
            auto channel = std::make_unique<test::FakeInstanceChannel>(log, ClaimOutcome::AlreadyClaimed, 0);
            channel->claim_error = "lock: Input/output error";
            return channel;
          },
          [](std::chrono::milliseconds) {});
      auto built = skiff::testing::make_test_app(
          {.plugins = {plugin, std::make_shared<AnnouncingPlugin>()}, .args = {"/opt/mirva"}});
      std::fputs(built ? "build returned\n" : "build failed\n", stderr);
      std::fprintf(stderr, "finds %d sent %zu listening %d\n", log->finds, log->sent.size(), log->receiver ? 1 : 0);
      std::fflush(stderr);
      std::_Exit(7);
    });
    const char* name = failure == Failure::Channel ? "channel" : "claim";
    EXPECT_TRUE(outcome.exited) << name;
    EXPECT_EQ(outcome.status, 7) << name << ": " << outcome.stderr_text;
    EXPECT_NE(outcome.stderr_text.find("later plugin initialized"), std::string::npos) << name;
    EXPECT_NE(outcome.stderr_text.find("build returned"), std::string::npos) << name << ": " << outcome.stderr_text;
    EXPECT_NE(outcome.stderr_text.find("finds 0 sent 0 listening 0"), std::string::npos) << name << ": " << outcome.stderr_text;
  }
}

TEST(SecondInstance, HandsOverDirectoryAndArgumentsThenExitsZeroBeforeLaterPlugins) {
  plugins::test::TempFolder folder;
  auto log = std::make_shared<test::FakeChannelLog>();
  const plugins::test::ChildOutcome outcome = plugins::test::run_in_child([&] {
    if (::chdir(folder.path().c_str()) != 0) std::_Exit(98);
    // What the child sends reaches the parent through standard error.
    log->on_send = [&](const CopyDataMessage& message) {
      std::fprintf(stderr, "after %d looks, %d grants: sent %u [", log->finds, log->foreground_grants,
                   message.dw_data);
      std::fwrite(message.data.data(), 1, message.data.size(), stderr);
      std::fputs("]\n", stderr);
    };
    auto plugin = init_with_channel(
        [](const AppHandle&, std::vector<std::string>, std::string) {},
        [&](std::string_view) -> Result<std::unique_ptr<InstanceChannel>> {
          return std::make_unique<test::FakeInstanceChannel>(log, ClaimOutcome::AlreadyClaimed, 2);
        },
        [](std::chrono::milliseconds) {});
    auto built = skiff::testing::make_test_app(
        {.plugins = {plugin, std::make_shared<AnnouncingPlugin>()}, .args = {"/opt/mirva", "", "dodovuzov://auth"}});
    std::fputs("build returned\n", stderr);
    (void)built;
  });
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.status, 0);
  using namespace std::string_literals;
  const std::string expected = "after 3 looks, 1 grants: sent 1543 [" + std::filesystem::canonical(folder.path()).string() +
                               "\0/opt/mirva\0\0dodovuzov://auth]\n"s;
  EXPECT_NE(outcome.stderr_text.find(expected), std::string::npos) << outcome.stderr_text;
  EXPECT_EQ(outcome.stderr_text.find("later plugin initialized"), std::string::npos) << outcome.stderr_text;
  EXPECT_EQ(outcome.stderr_text.find("build returned"), std::string::npos) << outcome.stderr_text;
}

}  // namespace
}  // namespace skiff::plugins::single_instance

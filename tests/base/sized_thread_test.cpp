// Threads with a stack of a given size and a system name.
#include "base/sized_thread.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

namespace {

// Uses about `frames` * 64 KiB of stack, touching every frame.
[[gnu::noinline]] std::uint32_t use_stack(int frames) {
  volatile unsigned char frame[64 * 1024];
  for (std::size_t i = 0; i < sizeof frame; i += 4096) frame[i] = static_cast<unsigned char>(frames);
  if (frames <= 1) return frame[0];
  return use_stack(frames - 1) + frame[4096];
}

struct Seen {
  std::thread::id thread;
  std::string name;
  std::uint32_t stack_sum = 0;
};

TEST(SizedThread, RunsTheBodyOnItsOwnNamedThreadWithTheWholeStack) {
  Seen seen;
  // 6 MiB of frames: far beyond the 1 to 2 MiB a thread gets by default on
  // Windows, within the 8 MiB asked for.
  const auto ran = base::run_on_sized_thread(
      {8 * 1024 * 1024, "sized-test"},
      [](void* argument) {
        auto* s = static_cast<Seen*>(argument);
        s->thread = std::this_thread::get_id();
        s->name = base::current_thread_system_name();
        s->stack_sum = use_stack(96);
      },
      &seen);
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_NE(seen.thread, std::this_thread::get_id());
  EXPECT_EQ(seen.name, "sized-test");
  EXPECT_NE(seen.stack_sum, 0u);
}

TEST(SizedThread, AStackTheSystemCannotGiveIsTheSystemsError) {
  bool ran_body = false;
  const auto ran = base::run_on_sized_thread(
      {std::size_t{1} << 62, "too-big"}, [](void* argument) { *static_cast<bool*>(argument) = true; }, &ran_body);
  ASSERT_FALSE(ran);
  EXPECT_FALSE(ran_body);
  EXPECT_TRUE(ran.error().ends_with(")")) << ran.error();
  EXPECT_NE(ran.error().find(" (os error "), std::string::npos) << ran.error();
}

}  // namespace

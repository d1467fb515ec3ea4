// Detached threads on std::thread, and the fatal stop when one is refused.
#include "shell/threads.h"

#include <system_error>
#include <thread>

#include "skiff/fatal.h"

namespace shell {
namespace {

class SystemThreadSpawner final : public ThreadSpawner {
 public:
  std::expected<void, std::string> spawn_detached(std::function<void()> body) override {
    try {
      std::thread(std::move(body)).detach();
    } catch (const std::system_error& e) {
      return std::unexpected(e.code().message());
    }
    return {};
  }
};

}  // namespace

std::shared_ptr<ThreadSpawner> make_system_thread_spawner() { return std::make_shared<SystemThreadSpawner>(); }

void spawn_detached_or_fatal(ThreadSpawner& spawner, std::function<void()> body) {
  auto started = spawner.spawn_detached(std::move(body));
  if (!started) skiff::fatal_error("failed to spawn thread: " + started.error());
}

}  // namespace shell

// Starting detached background threads, behind an interface tests can replace.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace shell {

class ThreadSpawner {
 public:
  virtual ~ThreadSpawner() = default;
  // Starts the body on a new thread (default stack, no name) and detaches
  // it; the system's error description when the thread cannot be created.
  virtual std::expected<void, std::string> spawn_detached(std::function<void()> body) = 0;
};

// Real threads.
std::shared_ptr<ThreadSpawner> make_system_thread_spawner();

// Starts the body, or stops with the fatal report "failed to spawn thread: "
// and the system's error when the thread is refused.
void spawn_detached_or_fatal(ThreadSpawner& spawner, std::function<void()> body);

}  // namespace shell

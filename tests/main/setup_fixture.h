// Shared helpers of the setup and start-up tests: a recording thread spawner
// and an isolated configuration folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../shell/env_guard.h"
#include "main/setup_app.h"
#include "shell/threads.h"

namespace main_test {

// Records the bodies it is asked to start; runs none of them.
class RecordingSpawner : public shell::ThreadSpawner {
 public:
  std::expected<void, std::string> spawn_detached(std::function<void()> body) override {
    if (refuse) return std::unexpected(std::string("Resource temporarily unavailable"));
    bodies.push_back(std::move(body));
    return {};
  }
  std::vector<std::function<void()>> bodies;
  bool refuse = false;
};

inline mirva::SetupServices recording_services(std::shared_ptr<RecordingSpawner> spawner) {
  return {spawner, [](std::uint64_t) {}, [] { return std::uint64_t{1'700'000'000}; }};
}

// Points the per-user folders at a fresh temporary folder for one test and
// clears the program's environment variables.
class IsolatedUser {
 public:
  IsolatedUser() {
    root_ = std::filesystem::temp_directory_path() /
            ("mirva-main-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "runtime");
    set("XDG_CONFIG_HOME", (root_ / "config").string());
    set("XDG_DATA_HOME", (root_ / "data").string());
    set("XDG_RUNTIME_DIR", (root_ / "runtime").string());
    for (const char* name : {"MIRVA_ZURE_URL", "MIRVA_ZURE_EVAL_JS", "MIRVA_ZURE_EVAL_DELAY", "MIRVA_ZURE_NO_UPDATE"}) {
      unset(name);
    }
  }
  IsolatedUser(const IsolatedUser&) = delete;
  IsolatedUser& operator=(const IsolatedUser&) = delete;
  ~IsolatedUser() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  void set(const std::string& name, const std::string& value) { env_.set(name, value); }
  void unset(const std::string& name) { env_.unset(name); }
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
  shell_test::EnvGuard env_;
};

}  // namespace main_test

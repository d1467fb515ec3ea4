// Builds a skiff application around a FakeRuntime with the built-in
// start-up record, for unit tests.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/startup_context.h"
#include "skiff/app.h"
#include "skiff/testing/fake_runtime.h"

namespace skiff::testing {

// The program's own start-up record (built from its literals), for tests.
config::StartupContext test_context();

struct TestApp {
  std::shared_ptr<FakeRuntime> runtime;
  App app;
  const AppHandle& handle() const { return app.handle(); }
};

struct TestAppOptions {
  std::vector<std::shared_ptr<Plugin>> plugins;
  std::vector<MenuListener> menu_listeners;
  SetupHook setup;
  std::vector<std::string> args{"mirva-desk"};
  // Changes to the start-up record before the build (e.g. plugin sections).
  std::function<void(config::StartupContext&)> edit_context;
  // A runtime of the test's own; a fresh FakeRuntime when null.
  std::shared_ptr<FakeRuntime> runtime;
};

// Builds the application; the plugins' initialization errors come back as the error.
Result<TestApp> make_test_app(TestAppOptions options = {});

// Runs the event loop of the test app and returns its exit code.
int run_test_app(TestApp& app);

}  // namespace skiff::testing

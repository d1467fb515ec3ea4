// Runs a skiff application on the GTK runtime for one test.
#include "gtk_app_harness.h"

#include <cstdlib>
#include <filesystem>
#include <thread>
#include <variant>

#include "config/asset_table.h"
#include "config/startup_context.h"
#include "skiff/gtk/gtk_runtime.h"

namespace skiff_gtk_test {

void EventLog::push(std::string line) {
  {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  changed_.notify_all();
}

bool EventLog::wait_for(std::string_view line, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    for (const auto& seen : lines_) {
      if (seen == line) return true;
    }
    return false;
  });
}

bool EventLog::wait_for_prefix(std::string_view prefix, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    for (const auto& seen : lines_) {
      if (seen.starts_with(prefix)) return true;
    }
    return false;
  });
}

std::vector<std::string> EventLog::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

void WindowEventRecorder::on_window_event(const skiff::AppHandle&, const skiff::WebviewWindow& window,
                                          const skiff::WindowEvent& event) {
  const std::string prefix = window.label() + " ";
  if (const auto* moved = std::get_if<skiff::WindowMoved>(&event)) {
    log_->push(prefix + "moved " + std::to_string(moved->position.x) + "," + std::to_string(moved->position.y));
  } else if (const auto* resized = std::get_if<skiff::WindowResized>(&event)) {
    log_->push(prefix + "resized " + std::to_string(resized->size.width) + "x" + std::to_string(resized->size.height));
  } else if (std::holds_alternative<skiff::WindowCloseRequested>(event)) {
    log_->push(prefix + "close-requested");
  } else {
    log_->push(prefix + "destroyed");
  }
}

namespace {

// The private homes made so far, removed at the end of the program.
class MadeHomes {
 public:
  void add(std::filesystem::path home) {
    std::lock_guard lock(mutex_);
    homes_.push_back(std::move(home));
  }
  ~MadeHomes() {
    for (const auto& home : homes_) {
      std::error_code ignored;
      std::filesystem::remove_all(home, ignored);
    }
  }

 private:
  std::mutex mutex_;  // guards homes_
  std::vector<std::filesystem::path> homes_;
};

MadeHomes made_homes;

}  // namespace

std::string use_private_home() {
  std::string templ = (std::filesystem::temp_directory_path() / "skiff-gtk-test-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) return {};
  made_homes.add(templ);
  const std::filesystem::path home(templ);
  for (const char* sub : {"config", "data", "cache", "runtime"}) std::filesystem::create_directories(home / sub);
  std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
  setenv("HOME", templ.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  return templ;
}

GtkRun run_gtk_app(GtkRunSpec spec) {
  GtkRun run;
  skiff::Builder builder(skiff::gtk::make_runtime());
  for (auto& plugin : spec.plugins) builder.plugin(plugin);
  std::thread driver;
  builder.setup([&](const skiff::AppHandle& app) -> skiff::Result<void> {
    if (spec.setup) {
      if (auto done = spec.setup(app); !done) return done;
    }
    driver = std::thread([&spec, app] {
      if (spec.driver) spec.driver(app);
      app.request_exit(0);
    });
    return {};
  });
  auto app = builder.build(config::build_startup_context(config::make_asset_table()), {"skiff-gtk-tests"});
  if (!app) {
    run.build_error = app.error();
    return run;
  }
  run.exit_code = app->run_return([&](const skiff::AppHandle&, const skiff::RunEvent& event) {
    if (std::holds_alternative<skiff::RunReady>(event)) {
      run.run_events.emplace_back("ready");
    } else if (const auto* requested = std::get_if<skiff::RunExitRequested>(&event)) {
      run.run_events.push_back("exit-requested " + std::to_string(requested->code));
    } else if (const auto* exit = std::get_if<skiff::RunExit>(&event)) {
      run.run_events.push_back("exit " + std::to_string(exit->code));
    }
  });
  if (driver.joinable()) driver.join();
  return run;
}

}  // namespace skiff_gtk_test

// Runs a skiff application on the GTK runtime for one test: a private home
// folder, a setup step that builds the windows, and a driver thread that
// acts while the loop runs and then asks the loop to end.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "skiff/app.h"
#include "skiff/plugin.h"
#include "skiff/window_builder.h"

namespace skiff_gtk_test {

// Lines that the loop thread writes and the driver waits for.
class EventLog {
 public:
  void push(std::string line);
  // Waits until a line equal to `line` is there.
  bool wait_for(std::string_view line, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
  // Waits until a line starting with `prefix` is there.
  bool wait_for_prefix(std::string_view prefix, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
  std::vector<std::string> lines() const;

 private:
  mutable std::mutex mutex_;  // guards lines_
  mutable std::condition_variable changed_;
  std::vector<std::string> lines_;
};

// A page-load hook that writes "finished" into `log` for each finished load.
inline skiff::PageLoadHook log_finished_loads(std::shared_ptr<EventLog> log) {
  return [log](const skiff::WebviewWindow&, const skiff::PageLoadPayload& payload) {
    if (payload.event == skiff::PageLoadEvent::Finished) log->push("finished");
  };
}

// Writes every window event of every window into a log.
class WindowEventRecorder final : public skiff::Plugin {
 public:
  explicit WindowEventRecorder(std::shared_ptr<EventLog> log) : log_(std::move(log)) {}
  std::string_view name() const override { return "test-window-events"; }
  skiff::Result<void> initialize(const skiff::AppHandle&, const nlohmann::json&) override { return {}; }
  void on_window_event(const skiff::AppHandle&, const skiff::WebviewWindow& window,
                       const skiff::WindowEvent& event) override;

 private:
  std::shared_ptr<EventLog> log_;
};

// HOME and the XDG folders in a fresh temporary folder; returns it. The
// folders are removed when the test program ends.
std::string use_private_home();

struct GtkRun {
  int exit_code = -1;
  std::vector<std::string> run_events;  // "ready", "exit-requested 0", "exit 0"
  std::string build_error;
};

struct GtkRunSpec {
  std::vector<std::shared_ptr<skiff::Plugin>> plugins;
  // On the main thread when the loop is ready.
  std::function<skiff::Result<void>(const skiff::AppHandle&)> setup;
  // On its own thread once setup is done; the loop is asked to end after it.
  std::function<void(const skiff::AppHandle&)> driver;
};

// Builds the application on skiff::gtk::make_runtime() with the program's
// start-up record and runs it to its end.
GtkRun run_gtk_app(GtkRunSpec spec);

}  // namespace skiff_gtk_test

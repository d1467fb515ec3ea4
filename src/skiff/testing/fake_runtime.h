// A display-free skiff runtime for unit tests: it records what the core asks
// of windows and trays, lets a test fire the backend's reports, and runs
// posted tasks synchronously.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "skiff/runtime.h"

namespace skiff::testing {

// Monitors as the fake reports them; each query can be made to fail.
struct FakeMonitors {
  std::vector<Monitor> available;
  std::optional<Monitor> current;
  std::optional<Monitor> primary;
  bool fail_available = false;
  bool fail_current = false;
  bool fail_primary = false;
};

// The state a fake window answers queries from; commands update it.
struct FakeWindowState {
  bool maximized = false;
  bool minimized = false;
  bool visible = false;
  PhysicalSize inner_size{800, 600};
  // std::nullopt plays a platform that does not tell the position.
  std::optional<PhysicalPosition> outer_position = PhysicalPosition{0, 0};
  double scale = 1.0;
  std::string url;
};

class FakeRuntime;

class FakeWindow : public NativeWindow {
 public:
  FakeWindow(FakeRuntime& runtime, WindowOptions options, std::vector<std::string> scripts,
             NativeWindowCallbacks callbacks);

  const std::string& label() const override { return options_.label; }

  Result<void> show() override;
  Result<void> hide() override;
  Result<void> unminimize() override;
  Result<void> set_focus() override;
  Result<void> maximize() override;
  Result<void> toggle_maximize() override;
  Result<void> start_dragging() override;
  Result<void> set_inner_size(PhysicalSize size) override;
  Result<void> set_outer_position(PhysicalPosition position) override;
  Result<void> close() override;

  Result<bool> is_maximized() override;
  Result<bool> is_minimized() override;
  Result<bool> is_visible() override;
  Result<PhysicalSize> inner_size() override;
  Result<std::optional<PhysicalPosition>> outer_position() override;
  Result<double> scale_factor() override;

  Result<std::vector<Monitor>> available_monitors() override;
  Result<std::optional<Monitor>> current_monitor() override;
  Result<std::optional<Monitor>> primary_monitor() override;

  Result<void> navigate(const base::Url& url) override;
  Result<void> eval(const std::string& script) override;
  Result<std::string> url() override;

  // What the core gave the window.
  const WindowOptions& options() const { return options_; }
  const std::vector<std::string>& document_start_scripts() const { return scripts_; }
  const NativeWindowCallbacks& callbacks() const { return callbacks_; }

  // Recordings, in order: commands as readable strings ("show",
  // "set_inner_size 1280x820", "set_outer_position 320,110", ...), evaluated
  // scripts, navigated URLs (href).
  std::vector<std::string> commands() const;
  std::vector<std::string> evaluated_scripts() const;
  std::vector<std::string> navigations() const;
  // The evaluated scripts that answer page calls.
  std::vector<std::string> settle_scripts() const;

  FakeWindowState state() const;
  void set_state(FakeWindowState state);
  // Makes every command (not queries) fail with this text; nullopt clears.
  void fail_commands(std::optional<std::string> error);

 private:
  Result<void> record(std::string command);

  FakeRuntime& runtime_;
  const WindowOptions options_;
  const std::vector<std::string> scripts_;
  const NativeWindowCallbacks callbacks_;

  mutable std::mutex mutex_;  // guards everything below
  FakeWindowState state_;
  std::vector<std::string> commands_;
  std::vector<std::string> evaluated_;
  std::vector<std::string> navigations_;
  std::optional<std::string> command_error_;
};

// One tray icon as the fake keeps it.
struct FakeTrayRecord {
  std::string id;
  std::optional<Menu> menu;
  std::optional<std::string> tooltip;
  std::optional<Image> icon;
  bool removed = false;
  std::function<void(const std::string& item_id)> on_menu_click;
};

class FakeRuntime : public Runtime {
 public:
  // How run() ends besides quit: when no task is left (Idle), or only by
  // quit (Quit; waits for tasks posted from other threads, up to a time-out).
  enum class Drain { UntilIdle, UntilQuit };

  // The creating thread is the fake's main thread.
  FakeRuntime();

  // --- Runtime -------------------------------------------------------------
  Result<void> register_scheme(const std::string& scheme, SchemeHandler handler) override;
  Result<std::shared_ptr<NativeWindow>> create_window(const WindowOptions& options,
                                                      std::vector<std::string> document_start_scripts,
                                                      NativeWindowCallbacks callbacks) override;
  Result<std::shared_ptr<NativeTray>> create_tray(
      const TrayIconBuilder& spec, std::function<void(const std::string& item_id)> on_menu_click) override;
  int run(std::function<void()> on_ready) override;
  void quit(int code) override;
  bool post(std::function<void()> task) override;
  bool is_main_thread() const override;
  Result<void> set_badge_count(std::optional<std::int64_t> count) override;

  // --- Configuration -------------------------------------------------------
  void set_drain(Drain drain) { drain_ = drain; }
  // The longest run() waits for a task in UntilQuit mode; then it returns -1.
  void set_quit_timeout(std::chrono::milliseconds timeout) { quit_timeout_ = timeout; }
  void set_monitors(FakeMonitors monitors);
  FakeMonitors monitors() const;
  // The state new windows start with (visible follows the window's options).
  void set_initial_window_state(FakeWindowState state);
  // Makes register_scheme / create_window / create_tray fail with this text.
  void fail_scheme_registration(std::optional<std::string> error);
  void fail_window_creation(std::optional<std::string> error);
  void fail_tray_creation(std::optional<std::string> error);
  // Makes post() refuse every task, as a loop that is gone does.
  void close_loop();

  // --- Reading back --------------------------------------------------------
  std::shared_ptr<FakeWindow> window(std::string_view label) const;
  std::vector<std::string> window_labels() const;
  std::vector<FakeTrayRecord> trays() const;
  std::vector<std::string> schemes() const;
  // Asks the registered handler of a scheme; nullopt when none is registered.
  std::optional<SchemeResponse> fetch_scheme(const std::string& scheme, const std::string& uri) const;
  std::vector<std::optional<std::int64_t>> badge_counts() const;
  std::optional<int> quit_code() const;
  std::size_t pending_tasks() const;

  // --- Firing the backend's reports (call on the main thread) ---------------
  // A navigation of the window's main frame, or of a frame inside its page;
  // as the real backends do, only main-frame navigations that the window's
  // claims cover reach its hook.
  enum class Frame { Main, Inner };
  bool fire_navigation(std::string_view label, const base::Url& target, Frame frame = Frame::Main);
  NewWindowResponse fire_new_window(std::string_view label, const base::Url& url, NewWindowFeatures features = {});
  void fire_page_load(std::string_view label, PageLoadEvent event, const std::string& url);
  void fire_window_event(std::string_view label, const WindowEvent& event);
  void fire_bridge_message(std::string_view label, const std::string& body, const std::string& page_url);
  // A click on a tray menu item (the first tray that is not removed); false
  // when there is none.
  bool fire_menu_click(const std::string& item_id);
  // Runs the posted tasks now, until none is left (main thread).
  void drain_tasks();

 private:
  friend class FakeWindow;

  std::thread::id main_thread_;
  Drain drain_ = Drain::UntilIdle;
  std::chrono::milliseconds quit_timeout_{10000};

  mutable std::mutex mutex_;  // guards every member below
  std::condition_variable task_posted_;
  std::deque<std::function<void()>> tasks_;
  bool loop_closed_ = false;
  std::optional<int> quit_code_;
  FakeMonitors monitors_;
  FakeWindowState initial_state_;
  std::optional<std::string> scheme_error_;
  std::optional<std::string> window_error_;
  std::optional<std::string> tray_error_;
  std::vector<std::shared_ptr<FakeWindow>> windows_;
  std::vector<std::shared_ptr<FakeTrayRecord>> trays_;
  std::map<std::string, SchemeHandler> schemes_;
  std::vector<std::optional<std::int64_t>> badge_counts_;
};

}  // namespace skiff::testing

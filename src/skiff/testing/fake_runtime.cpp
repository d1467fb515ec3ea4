// The display-free runtime: recordings, fired reports and the synchronous loop.
#include "skiff/testing/fake_runtime.h"

#include <chrono>

namespace skiff::testing {
namespace {

constexpr std::string_view kSettlePrefix = "window.__SKIFF_INTERNALS__.settle(";

class FakeTray : public NativeTray {
 public:
  FakeTray(std::mutex& mutex, std::shared_ptr<FakeTrayRecord> record) : mutex_(mutex), record_(std::move(record)) {}
  void remove() override {
    std::lock_guard lock(mutex_);
    record_->removed = true;
  }

 private:
  std::mutex& mutex_;
  std::shared_ptr<FakeTrayRecord> record_;
};

}  // namespace

// --- FakeWindow ------------------------------------------------------------

FakeWindow::FakeWindow(FakeRuntime& runtime, WindowOptions options, std::vector<std::string> scripts,
                       NativeWindowCallbacks callbacks)
    : runtime_(runtime), options_(std::move(options)), scripts_(std::move(scripts)), callbacks_(std::move(callbacks)) {}

Result<void> FakeWindow::record(std::string command) {
  std::lock_guard lock(mutex_);
  commands_.push_back(std::move(command));
  if (command_error_) return std::unexpected(*command_error_);
  return {};
}

Result<void> FakeWindow::show() {
  auto done = record("show");
  std::lock_guard lock(mutex_);
  state_.visible = true;
  return done;
}
Result<void> FakeWindow::hide() {
  auto done = record("hide");
  std::lock_guard lock(mutex_);
  state_.visible = false;
  return done;
}
Result<void> FakeWindow::unminimize() {
  auto done = record("unminimize");
  std::lock_guard lock(mutex_);
  state_.minimized = false;
  return done;
}
Result<void> FakeWindow::set_focus() { return record("set_focus"); }
Result<void> FakeWindow::maximize() {
  auto done = record("maximize");
  std::lock_guard lock(mutex_);
  state_.maximized = true;
  return done;
}
Result<void> FakeWindow::toggle_maximize() {
  auto done = record("toggle_maximize");
  std::lock_guard lock(mutex_);
  state_.maximized = !state_.maximized;
  return done;
}
Result<void> FakeWindow::start_dragging() { return record("start_dragging"); }
Result<void> FakeWindow::set_inner_size(PhysicalSize size) {
  auto done = record("set_inner_size " + std::to_string(size.width) + "x" + std::to_string(size.height));
  std::lock_guard lock(mutex_);
  state_.inner_size = size;
  return done;
}
Result<void> FakeWindow::set_outer_position(PhysicalPosition position) {
  auto done = record("set_outer_position " + std::to_string(position.x) + "," + std::to_string(position.y));
  std::lock_guard lock(mutex_);
  // A platform that does not tell the position does not take one either.
  if (state_.outer_position) state_.outer_position = position;
  return done;
}
Result<void> FakeWindow::close() {
  auto done = record("close");
  if (callbacks_.on_window_event) {
    callbacks_.on_window_event(WindowCloseRequested{});
    callbacks_.on_window_event(WindowDestroyed{});
  }
  return done;
}

Result<bool> FakeWindow::is_maximized() { return state().maximized; }
Result<bool> FakeWindow::is_minimized() { return state().minimized; }
Result<bool> FakeWindow::is_visible() { return state().visible; }
Result<PhysicalSize> FakeWindow::inner_size() { return state().inner_size; }
Result<std::optional<PhysicalPosition>> FakeWindow::outer_position() { return state().outer_position; }
Result<double> FakeWindow::scale_factor() { return state().scale; }

Result<std::vector<Monitor>> FakeWindow::available_monitors() {
  auto monitors = runtime_.monitors();
  if (monitors.fail_available) return std::unexpected(std::string("monitor enumeration failed"));
  return monitors.available;
}
Result<std::optional<Monitor>> FakeWindow::current_monitor() {
  auto monitors = runtime_.monitors();
  if (monitors.fail_current) return std::unexpected(std::string("current monitor unavailable"));
  return monitors.current;
}
Result<std::optional<Monitor>> FakeWindow::primary_monitor() {
  auto monitors = runtime_.monitors();
  if (monitors.fail_primary) return std::unexpected(std::string("primary monitor unavailable"));
  return monitors.primary;
}

Result<void> FakeWindow::navigate(const base::Url& url) {
  std::lock_guard lock(mutex_);
  navigations_.push_back(url.href());
  state_.url = url.href();
  return {};
}

Result<void> FakeWindow::eval(const std::string& script) {
  std::lock_guard lock(mutex_);
  evaluated_.push_back(script);
  return {};
}

Result<std::string> FakeWindow::url() { return state().url; }

std::vector<std::string> FakeWindow::commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}
std::vector<std::string> FakeWindow::evaluated_scripts() const {
  std::lock_guard lock(mutex_);
  return evaluated_;
}
std::vector<std::string> FakeWindow::navigations() const {
  std::lock_guard lock(mutex_);
  return navigations_;
}
std::vector<std::string> FakeWindow::settle_scripts() const {
  std::vector<std::string> settles;
  for (auto& script : evaluated_scripts()) {
    if (script.starts_with(kSettlePrefix)) settles.push_back(std::move(script));
  }
  return settles;
}
FakeWindowState FakeWindow::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}
void FakeWindow::set_state(FakeWindowState state) {
  std::lock_guard lock(mutex_);
  state_ = std::move(state);
}
void FakeWindow::fail_commands(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  command_error_ = std::move(error);
}

// --- FakeRuntime -----------------------------------------------------------

FakeRuntime::FakeRuntime() : main_thread_(std::this_thread::get_id()) {}

Result<void> FakeRuntime::register_scheme(const std::string& scheme, SchemeHandler handler) {
  std::lock_guard lock(mutex_);
  if (scheme_error_) return std::unexpected(*scheme_error_);
  schemes_[scheme] = std::move(handler);
  return {};
}

Result<std::shared_ptr<NativeWindow>> FakeRuntime::create_window(const WindowOptions& options,
                                                                 std::vector<std::string> document_start_scripts,
                                                                 NativeWindowCallbacks callbacks) {
  std::lock_guard lock(mutex_);
  if (window_error_) return std::unexpected(*window_error_);
  auto window = std::make_shared<FakeWindow>(*this, options, std::move(document_start_scripts), std::move(callbacks));
  FakeWindowState state = initial_state_;
  state.visible = options.visible;
  state.url = options.url.href();
  window->set_state(state);
  windows_.push_back(window);
  return std::shared_ptr<NativeWindow>(window);
}

Result<std::shared_ptr<NativeTray>> FakeRuntime::create_tray(const TrayIconBuilder& spec,
                                                             std::function<void(const std::string&)> on_menu_click) {
  std::lock_guard lock(mutex_);
  if (tray_error_) return std::unexpected(*tray_error_);
  auto record = std::make_shared<FakeTrayRecord>(
      FakeTrayRecord{spec.id(), spec.menu_value(), spec.tooltip_value(), spec.icon_value(), false, std::move(on_menu_click)});
  trays_.push_back(record);
  return std::shared_ptr<NativeTray>(std::make_shared<FakeTray>(mutex_, record));
}

int FakeRuntime::run(std::function<void()> on_ready) {
  if (on_ready) on_ready();
  const auto deadline = std::chrono::steady_clock::now() + quit_timeout_;
  std::unique_lock lock(mutex_);
  while (!quit_code_) {
    if (tasks_.empty()) {
      if (drain_ == Drain::UntilIdle) break;
      if (!task_posted_.wait_until(lock, deadline, [&] { return !tasks_.empty() || quit_code_; })) {
        quit_code_ = -1;  // timed out waiting for a quit
        break;
      }
      continue;
    }
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    task = nullptr;  // released outside the lock
    lock.lock();
  }
  loop_closed_ = true;
  auto dropped = std::move(tasks_);
  tasks_.clear();
  const int code = quit_code_.value_or(0);
  lock.unlock();
  dropped.clear();
  return code;
}

void FakeRuntime::quit(int code) {
  std::lock_guard lock(mutex_);
  if (!quit_code_) quit_code_ = code;
  task_posted_.notify_all();
}

bool FakeRuntime::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (loop_closed_) return false;
  tasks_.push_back(std::move(task));
  task_posted_.notify_all();
  return true;
}

bool FakeRuntime::is_main_thread() const { return std::this_thread::get_id() == main_thread_; }

Result<void> FakeRuntime::set_badge_count(std::optional<std::int64_t> count) {
  std::lock_guard lock(mutex_);
  badge_counts_.push_back(count);
  return {};
}

void FakeRuntime::set_monitors(FakeMonitors monitors) {
  std::lock_guard lock(mutex_);
  monitors_ = std::move(monitors);
}
FakeMonitors FakeRuntime::monitors() const {
  std::lock_guard lock(mutex_);
  return monitors_;
}
void FakeRuntime::set_initial_window_state(FakeWindowState state) {
  std::lock_guard lock(mutex_);
  initial_state_ = std::move(state);
}
void FakeRuntime::fail_window_creation(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  window_error_ = std::move(error);
}
void FakeRuntime::fail_scheme_registration(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  scheme_error_ = std::move(error);
}
void FakeRuntime::fail_tray_creation(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  tray_error_ = std::move(error);
}
void FakeRuntime::close_loop() {
  std::lock_guard lock(mutex_);
  loop_closed_ = true;
}

std::shared_ptr<FakeWindow> FakeRuntime::window(std::string_view label) const {
  std::lock_guard lock(mutex_);
  for (const auto& window : windows_) {
    if (window->label() == label) return window;
  }
  return nullptr;
}
std::vector<std::string> FakeRuntime::window_labels() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> labels;
  for (const auto& window : windows_) labels.push_back(window->label());
  return labels;
}
std::vector<FakeTrayRecord> FakeRuntime::trays() const {
  std::lock_guard lock(mutex_);
  std::vector<FakeTrayRecord> trays;
  for (const auto& tray : trays_) trays.push_back(*tray);
  return trays;
}
std::vector<std::string> FakeRuntime::schemes() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const auto& [name, handler] : schemes_) names.push_back(name);
  return names;
}
std::optional<SchemeResponse> FakeRuntime::fetch_scheme(const std::string& scheme, const std::string& uri) const {
  SchemeHandler handler;
  {
    std::lock_guard lock(mutex_);
    auto found = schemes_.find(scheme);
    if (found == schemes_.end()) return std::nullopt;
    handler = found->second;
  }
  return handler(uri);
}
std::vector<std::optional<std::int64_t>> FakeRuntime::badge_counts() const {
  std::lock_guard lock(mutex_);
  return badge_counts_;
}
std::optional<int> FakeRuntime::quit_code() const {
  std::lock_guard lock(mutex_);
  return quit_code_;
}
std::size_t FakeRuntime::pending_tasks() const {
  std::lock_guard lock(mutex_);
  return tasks_.size();
}

bool FakeRuntime::fire_navigation(std::string_view label, const base::Url& target, Frame frame) {
  auto w = window(label);
  if (!w || !w->callbacks().on_navigation || frame != Frame::Main) return true;
  if (!is_claimed(w->options().navigation_claims, target)) return true;
  return w->callbacks().on_navigation(target);
}
NewWindowResponse FakeRuntime::fire_new_window(std::string_view label, const base::Url& url,
                                               NewWindowFeatures features) {
  auto w = window(label);
  if (!w || !w->callbacks().on_new_window) return NewWindowResponse::Deny;
  return w->callbacks().on_new_window(url, features);
}
void FakeRuntime::fire_page_load(std::string_view label, PageLoadEvent event, const std::string& url) {
  auto w = window(label);
  if (!w) return;
  if (event == PageLoadEvent::Started) {
    auto state = w->state();
    state.url = url;
    w->set_state(state);
  }
  if (w->callbacks().on_page_load) w->callbacks().on_page_load(event, url);
}
void FakeRuntime::fire_window_event(std::string_view label, const WindowEvent& event) {
  auto w = window(label);
  if (!w) return;
  if (const auto* moved = std::get_if<WindowMoved>(&event)) {
    auto state = w->state();
    state.outer_position = moved->position;
    w->set_state(state);
  } else if (const auto* resized = std::get_if<WindowResized>(&event)) {
    auto state = w->state();
    state.inner_size = resized->size;
    w->set_state(state);
  }
  if (w->callbacks().on_window_event) w->callbacks().on_window_event(event);
}
void FakeRuntime::fire_bridge_message(std::string_view label, const std::string& body, const std::string& page_url) {
  auto w = window(label);
  if (w && w->callbacks().on_bridge_message) w->callbacks().on_bridge_message(body, page_url);
}
bool FakeRuntime::fire_menu_click(const std::string& item_id) {
  std::function<void(const std::string&)> on_click;
  {
    std::lock_guard lock(mutex_);
    for (const auto& tray : trays_) {
      if (!tray->removed && tray->on_menu_click) {
        on_click = tray->on_menu_click;
        break;
      }
    }
  }
  if (!on_click) return false;
  on_click(item_id);
  return true;
}
void FakeRuntime::drain_tasks() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

}  // namespace skiff::testing

// The window-state plugin: records each window's state during the run and
// writes the records when the event loop ends.
#include "skiff/plugins/window_state/window_state.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "base/small_file.h"
#include "skiff/app.h"
#include "skiff/replace_file.h"
#include "skiff/plugins/window_state/window_state_record.h"

namespace skiff::plugins::window_state {
namespace {

Result<WindowSnapshot> take_snapshot(const WebviewWindow& window, StateFlags flags) {
  WindowSnapshot snapshot;
  auto maximized = window.is_maximized();
  if (!maximized) return std::unexpected(maximized.error());
  auto minimized = window.is_minimized();
  if (!minimized) return std::unexpected(minimized.error());
  auto size = window.inner_size();
  if (!size) return std::unexpected(size.error());
  auto position = window.outer_position();
  if (!position) return std::unexpected(position.error());
  snapshot.maximized = *maximized;
  snapshot.minimized = *minimized;
  snapshot.inner_size = *size;
  snapshot.outer_position = *position;
  if (has_flag(flags, StateFlags::Visible)) {
    auto visible = window.is_visible();
    if (!visible) return std::unexpected(visible.error());
    snapshot.visible = *visible;
  }
  return snapshot;
}

class WindowStatePlugin : public Plugin {
 public:
  explicit WindowStatePlugin(WindowStateSettings settings) : settings_(std::move(settings)) {}

  std::string_view name() const override { return "window-state"; }

  Result<void> initialize(const AppHandle& app, const nlohmann::json&) override {
    auto folder = app.path().app_config_dir();
    if (!folder) return {};
    if (auto text = base::read_small_file(*folder / settings_.filename)) {
      std::lock_guard guard(mutex_);
      records_ = parse_state_file(*text);
    }
    return {};
  }

  void on_window_created(const AppHandle&, const WebviewWindow& window) override {
    if (denied(window.label())) return;
    std::optional<WindowStateRecord> saved;
    {
      std::lock_guard guard(mutex_);
      auto [at, inserted] = records_.try_emplace(window.label());
      if (!inserted) saved = at->second;
    }
    if (saved && !settings_.skip_initial_state.contains(window.label())) restore(window, *saved);
  }

  void on_window_event(const AppHandle&, const WebviewWindow& window, const WindowEvent& event) override {
    if (denied(window.label())) return;
    if (const auto* moved = std::get_if<WindowMoved>(&event)) {
      auto minimized = window.is_minimized();
      auto maximized = window.is_maximized();
      auto size = window.inner_size();
      if (!minimized || !maximized || !size) return;
      update(window.label(), [&](WindowStateRecord& r, UnconfirmedSize& unconfirmed) {
        record_move(r, settings_.flags, moved->position, *minimized);
        if (!*minimized) record_state(r, unconfirmed, settings_.flags, *maximized, *size);
      });
    } else if (const auto* resized = std::get_if<WindowResized>(&event)) {
      auto minimized = window.is_minimized();
      auto maximized = window.is_maximized();
      if (!minimized || !maximized) return;
      update(window.label(), [&](WindowStateRecord& r, UnconfirmedSize& unconfirmed) {
        record_resize(r, unconfirmed, settings_.flags, resized->size, *minimized, *maximized);
      });
    } else if (std::holds_alternative<WindowCloseRequested>(event)) {
      auto snapshot = take_snapshot(window, settings_.flags);
      if (!snapshot) return;
      update(window.label(), [&](WindowStateRecord& r, UnconfirmedSize& unconfirmed) {
        refresh_record(r, unconfirmed, settings_.flags, *snapshot);
      });
    }
  }

  void on_exit(const AppHandle& app) override { (void)save(app); }

 private:
  bool denied(const std::string& label) const {
    return std::find(settings_.denylist.begin(), settings_.denylist.end(), label) != settings_.denylist.end();
  }

  template <class Change>
  void update(const std::string& label, Change change) {
    std::lock_guard guard(mutex_);
    change(records_[label], unconfirmed_sizes_[label]);
  }

  void restore(const WebviewWindow& window, const WindowStateRecord& saved) const {
    if (has_flag(settings_.flags, StateFlags::Size) && saved.width > 0 && saved.height > 0) {
      (void)window.set_inner_size({saved.width, saved.height});
    }
    if (has_flag(settings_.flags, StateFlags::Position)) (void)window.set_outer_position({saved.x, saved.y});
    if (has_flag(settings_.flags, StateFlags::Maximized) && saved.maximized) (void)window.maximize();
  }

  Result<void> save(const AppHandle& app) {
    std::vector<std::pair<std::string, WindowSnapshot>> snapshots;
    for (const WebviewWindow& window : app.webview_windows()) {
      if (denied(window.label())) continue;
      auto snapshot = take_snapshot(window, settings_.flags);
      if (!snapshot) return std::unexpected(snapshot.error());
      snapshots.emplace_back(window.label(), *snapshot);
    }
    std::string content;
    {
      std::lock_guard guard(mutex_);
      for (const auto& [label, snapshot] : snapshots) {
        refresh_record(records_[label], unconfirmed_sizes_[label], settings_.flags, snapshot);
      }
      content = format_state_file(records_);
    }
    auto folder = app.path().app_config_dir();
    if (!folder) return std::unexpected(folder.error());
    std::error_code error;
    std::filesystem::create_directories(*folder, error);
    if (error) return std::unexpected(error.message());
    return skiff::replace_file(*folder / settings_.filename, content, 0600);
  }

  WindowStateSettings settings_;
  std::mutex mutex_;  // guards records_ and unconfirmed_sizes_
  WindowStateRecords records_;
  std::map<std::string, UnconfirmedSize, std::less<>> unconfirmed_sizes_;
};

}  // namespace

Builder& Builder::with_filename(std::string filename) {
  settings_.filename = std::move(filename);
  return *this;
}

Builder& Builder::with_state_flags(StateFlags flags) {
  settings_.flags = flags;
  return *this;
}

Builder& Builder::with_denylist(std::vector<std::string> labels) {
  settings_.denylist = std::move(labels);
  return *this;
}

Builder& Builder::skip_initial_state(std::string label) {
  settings_.skip_initial_state.insert(std::move(label));
  return *this;
}

std::shared_ptr<Plugin> Builder::build() { return std::make_shared<WindowStatePlugin>(settings_); }

}  // namespace skiff::plugins::window_state

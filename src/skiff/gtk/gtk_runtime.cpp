// skiff's Runtime on GTK: windows, tray, local scheme, launcher badge and the loop.
#include "skiff/gtk/gtk_runtime.h"

#include <gtk/gtk.h>

#include <cstdlib>

#include "mirva/deployment.h"
#include "skiff/activation.h"
#include "skiff/gtk/gtk_window.h"
#include "skiff/gtk/launcher_badge.h"
#include "skiff/gtk/local_scheme.h"
#include "skiff/gtk/main_loop.h"
#include "skiff/gtk/tray_indicator.h"
#include "skiff/gtk/wayland_activation.h"

namespace skiff::gtk {
namespace {

class GtkRuntime final : public Runtime {
 public:
  GtkRuntime(GtkState gtk, std::string app_identifier)
      : gtk_(gtk), loop_(gtk), badge_(std::move(app_identifier)) {}

  // WebKit's context, which the scheme belongs to, needs the display: GTK
  // is checked first.
  Result<void> register_scheme(const std::string& scheme, SchemeHandler handler) override {
    if (auto ready = check_gtk(); !ready) return ready;
    register_local_scheme(scheme, std::move(handler));
    return {};
  }

  Result<std::shared_ptr<NativeWindow>> create_window(const WindowOptions& options,
                                                      std::vector<std::string> document_start_scripts,
                                                      NativeWindowCallbacks callbacks) override {
    if (auto ready = check_gtk(); !ready) return std::unexpected(ready.error());
    auto window = GtkWebviewWindow::create(options, document_start_scripts, std::move(callbacks));
    if (!window) return std::unexpected(window.error());
    return std::shared_ptr<NativeWindow>(std::move(*window));
  }

  Result<std::shared_ptr<NativeTray>> create_tray(const TrayIconBuilder& spec,
                                                  std::function<void(const std::string& item_id)> on_menu_click) override {
    if (auto ready = check_gtk(); !ready) return std::unexpected(ready.error());
    auto tray = TrayIndicator::create(spec, std::move(on_menu_click));
    if (!tray) return std::unexpected(tray.error());
    return std::shared_ptr<NativeTray>(std::move(*tray));
  }

  int run(std::function<void()> on_ready) override { return loop_.run(std::move(on_ready)); }
  void quit(int code) override { loop_.quit(code); }
  bool post(std::function<void()> task) override { return loop_.post(std::move(task)); }
  bool is_main_thread() const override { return loop_.is_main_thread(); }

  Result<void> set_badge_count(std::optional<std::int64_t> count) override { return badge_.set_count(count); }

 private:
  Result<void> check_gtk() const {
    if (gtk_ == GtkState::Unavailable) return std::unexpected("failed to initialize GTK: cannot open the display");
    return {};
  }

  const GtkState gtk_;
  MainLoop loop_;
  LauncherBadge badge_;
};

// The token this process was launched with, read before GTK takes the
// startup id out of the environment: a later start hands it to the first.
void record_launch_activation_token() {
  const char* wayland = std::getenv("XDG_ACTIVATION_TOKEN");
  const char* x11 = std::getenv("DESKTOP_STARTUP_ID");
  const char* token = wayland != nullptr && wayland[0] != '\0' ? wayland : x11;
  set_launch_activation_token(token != nullptr ? token : "");
}

// The windows' app_id on Wayland and their WM_CLASS on X11: the desktop
// finds the program's entry "<identifier>.desktop" (its icon, launcher and
// badge) by it. The name is set before GDK starts; the class after, since
// GDK's start-up makes it the capitalized name.
void name_windows_after(const std::string& app_identifier) { g_set_prgname(app_identifier.c_str()); }
void class_windows_after(const std::string& app_identifier) { gdk_set_program_class(app_identifier.c_str()); }

}  // namespace

std::shared_ptr<Runtime> make_runtime(std::string app_identifier) {
  record_launch_activation_token();
  name_windows_after(app_identifier);
  const GtkState gtk = gtk_init_check(nullptr, nullptr) ? GtkState::Ready : GtkState::Unavailable;
  if (gtk == GtkState::Ready) {
    class_windows_after(app_identifier);
    follow_wayland_input_serials(gdk_display_get_default());
  }
  return std::make_shared<GtkRuntime>(gtk, std::move(app_identifier));
}

std::shared_ptr<Runtime> make_runtime() { return make_runtime(std::string(mirva::deployment::kAppIdentifier)); }

}  // namespace skiff::gtk

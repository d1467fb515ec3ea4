// Bringing a window forward on Wayland through xdg-activation-v1.
#include "skiff/gtk/wayland_activation.h"

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#include <unistd.h>
#include <wayland-client.h>

#include <memory>

#include "xdg-activation-v1-client-protocol.h"
#endif

namespace skiff::gtk {

#ifdef GDK_WINDOWING_WAYLAND
namespace {

// The process's own view of the compositor: its activation global, and a
// seat and keyboard of ours (GDK keeps its own) whose events carry the
// serials a token request may name. The registry and the tokens live on a
// queue of ours, so waiting for a token never dispatches GDK's events; the
// seat and keyboard are dispatched by GDK's loop with everything else.
class ActivationClient {
 public:
  explicit ActivationClient(wl_display* display) : display_(display), queue_(wl_display_create_queue(display)) {
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue_);
    registry_ = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    wl_registry_add_listener(registry_, &kRegistryListener, this);
    wl_display_roundtrip_queue(display_, queue_);
  }
  ~ActivationClient() {
    drop_keyboard();
    if (seat_ != nullptr) wl_seat_destroy(seat_);
    if (activation_ != nullptr) xdg_activation_v1_destroy(activation_);
    wl_registry_destroy(registry_);
    wl_event_queue_destroy(queue_);
  }
  ActivationClient(const ActivationClient&) = delete;
  ActivationClient& operator=(const ActivationClient&) = delete;

  bool available() const { return activation_ != nullptr; }

  WaylandActivationRoad activate(wl_surface* surface, const std::optional<std::string>& handed_over) {
    if (handed_over) {
      xdg_activation_v1_activate(activation_, handed_over->c_str(), surface);
      wl_display_flush(display_);
      return WaylandActivationRoad::HandedOverToken;
    }
    const bool with_serial = latest_serial_.has_value() && seat_ != nullptr;
    const std::optional<std::string> token = request_token(with_serial);
    if (!token) return WaylandActivationRoad::Unavailable;
    xdg_activation_v1_activate(activation_, token->c_str(), surface);
    wl_display_flush(display_);
    return with_serial ? WaylandActivationRoad::SerialToken : WaylandActivationRoad::AttentionToken;
  }

 private:
  std::optional<std::string> request_token(bool with_serial) {
    xdg_activation_token_v1* token = xdg_activation_v1_get_activation_token(activation_);
    std::optional<std::string> issued;
    xdg_activation_token_v1_add_listener(token, &kTokenListener, &issued);
    if (with_serial) xdg_activation_token_v1_set_serial(token, *latest_serial_, seat_);
    if (const char* app_id = g_get_prgname()) xdg_activation_token_v1_set_app_id(token, app_id);
    xdg_activation_token_v1_commit(token);
    // The compositor answers a commit at once; one round trip bounds the wait.
    wl_display_roundtrip_queue(display_, queue_);
    xdg_activation_token_v1_destroy(token);
    if (issued && issued->empty()) issued.reset();
    return issued;
  }

  void note_serial(std::uint32_t serial) { latest_serial_ = serial; }

  void seat_capabilities(std::uint32_t capabilities) {
    const bool has_keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    if (has_keyboard && keyboard_ == nullptr) {
      keyboard_ = wl_seat_get_keyboard(seat_);
      wl_keyboard_add_listener(keyboard_, &kKeyboardListener, this);
    } else if (!has_keyboard) {
      drop_keyboard();
    }
  }

  void drop_keyboard() {
    if (keyboard_ == nullptr) return;
    if (wl_keyboard_get_version(keyboard_) >= WL_KEYBOARD_RELEASE_SINCE_VERSION) {
      wl_keyboard_release(keyboard_);
    } else {
      wl_keyboard_destroy(keyboard_);
    }
    keyboard_ = nullptr;
  }

  static void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                        std::uint32_t version) {
    auto* self = static_cast<ActivationClient*>(data);
    const std::string_view kind(interface);
    if (kind == xdg_activation_v1_interface.name && self->activation_ == nullptr) {
      self->activation_ = static_cast<xdg_activation_v1*>(wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
    } else if (kind == wl_seat_interface.name && self->seat_ == nullptr) {
      self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, 5u)));
      // Seat and keyboard events go with GDK's, on the display's own queue.
      wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(self->seat_), nullptr);
      wl_seat_add_listener(self->seat_, &kSeatListener, self);
    }
  }
  static void on_global_remove(void*, wl_registry*, std::uint32_t) {}

  static void on_capabilities(void* data, wl_seat*, std::uint32_t capabilities) {
    static_cast<ActivationClient*>(data)->seat_capabilities(capabilities);
  }
  static void on_seat_name(void*, wl_seat*, const char*) {}

  static void on_keymap(void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t) { ::close(fd); }
  static void on_enter(void* data, wl_keyboard*, std::uint32_t serial, wl_surface*, wl_array*) {
    static_cast<ActivationClient*>(data)->note_serial(serial);
  }
  static void on_leave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
  static void on_key(void* data, wl_keyboard*, std::uint32_t serial, std::uint32_t, std::uint32_t, std::uint32_t) {
    static_cast<ActivationClient*>(data)->note_serial(serial);
  }
  static void on_modifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                           std::uint32_t) {}
  static void on_repeat_info(void*, wl_keyboard*, std::int32_t, std::int32_t) {}

  static void on_token_done(void* data, xdg_activation_token_v1*, const char* token) {
    *static_cast<std::optional<std::string>*>(data) = std::string(token != nullptr ? token : "");
  }

  static constexpr wl_registry_listener kRegistryListener{on_global, on_global_remove};
  static constexpr wl_seat_listener kSeatListener{on_capabilities, on_seat_name};
  static constexpr wl_keyboard_listener kKeyboardListener{on_keymap, on_enter, on_leave, on_key, on_modifiers,
                                                          on_repeat_info};
  static constexpr xdg_activation_token_v1_listener kTokenListener{on_token_done};

  wl_display* display_;
  wl_event_queue* queue_;
  wl_registry* registry_ = nullptr;
  xdg_activation_v1* activation_ = nullptr;
  wl_seat* seat_ = nullptr;
  wl_keyboard* keyboard_ = nullptr;
  std::optional<std::uint32_t> latest_serial_;
};

// One for the process's display, kept as long as the display (GDK never
// closes it).
std::unique_ptr<ActivationClient>& activation_client() {
  static std::unique_ptr<ActivationClient> client;
  return client;
}

}  // namespace

void follow_wayland_input_serials(GdkDisplay* display) {
  if (display == nullptr || !GDK_IS_WAYLAND_DISPLAY(display) || activation_client()) return;
  activation_client() = std::make_unique<ActivationClient>(gdk_wayland_display_get_wl_display(display));
}

WaylandActivationRoad activate_wayland_window(GdkWindow* window, const std::optional<std::string>& token) {
  if (window == nullptr || !GDK_IS_WAYLAND_WINDOW(window)) return WaylandActivationRoad::Unavailable;
  follow_wayland_input_serials(gdk_window_get_display(window));
  const auto& client = activation_client();
  wl_surface* surface = gdk_wayland_window_get_wl_surface(window);
  if (!client || !client->available() || surface == nullptr) return WaylandActivationRoad::Unavailable;
  return client->activate(surface, token);
}

#else

void follow_wayland_input_serials(GdkDisplay*) {}
WaylandActivationRoad activate_wayland_window(GdkWindow*, const std::optional<std::string>&) {
  return WaylandActivationRoad::Unavailable;
}

#endif

}  // namespace skiff::gtk

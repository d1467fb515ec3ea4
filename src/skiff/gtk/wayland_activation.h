// Bringing a window forward on Wayland, where a window may take the focus
// only with an activation token the compositor issued (xdg-activation-v1).
// A token a later start handed over is used as it is; else one is asked for
// with the latest input serial this process received; else one without a
// serial, which compositors that offer it turn into a request for attention.
#pragma once

#include <gdk/gdk.h>

#include <cstdint>
#include <optional>
#include <string>

namespace skiff::gtk {

// Starts following the input serials of the display's seat, so that a
// later request has the newest one; nothing on other displays or where the
// compositor has no xdg-activation-v1. Main thread, after GTK is set up.
void follow_wayland_input_serials(GdkDisplay* display);

// How a bring-forward was asked for, for the caller's log and the tests.
enum class WaylandActivationRoad { HandedOverToken, SerialToken, AttentionToken, Unavailable };

// Activates the mapped window with `token`, or with a token of our own.
WaylandActivationRoad activate_wayland_window(GdkWindow* window, const std::optional<std::string>& token);

}  // namespace skiff::gtk

// A skiff window on GTK: the window's own signals (moves, resizes, close
// requests, destruction) and the button presses a drag starts from.
#include "skiff/gtk/gtk_window.h"

namespace skiff::gtk {

void GtkWebviewWindow::connect_window_signals() {
  GtkWidget* window = GTK_WIDGET(window_.get());
  connections_.emplace_back(window, g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), relay_.get()));
  connections_.emplace_back(window, g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), relay_.get()));
  connections_.emplace_back(window, g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), relay_.get()));
  GtkWidget* view = GTK_WIDGET(webview_.get());
  gtk_widget_add_events(view, GDK_BUTTON_PRESS_MASK);
  connections_.emplace_back(view, g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), relay_.get()));
}

void GtkWebviewWindow::report_window_event(const WindowEvent& event) {
  if (callbacks_.on_window_event) callbacks_.on_window_event(event);
}

gboolean GtkWebviewWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto self = static_cast<SignalRelay*>(data)->window.lock();
  if (!self) return FALSE;
  const int s = self->scale();
  int x = 0;
  int y = 0;
  gtk_window_get_position(self->window_.get(), &x, &y);
  const PhysicalPosition position{x * s, y * s};
  const PhysicalSize size{static_cast<std::uint32_t>(std::max(0, event->width) * s),
                          static_cast<std::uint32_t>(std::max(0, event->height) * s)};
  if (self->position_known() && self->last_position_ != position) {
    self->last_position_ = position;
    self->report_window_event(WindowMoved{position});
  }
  if (self->last_size_ != size) {
    self->last_size_ = size;
    self->report_window_event(WindowResized{size});
  }
  return FALSE;
}

gboolean GtkWebviewWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto self = static_cast<SignalRelay*>(data)->window.lock();
  if (!self) return FALSE;
  self->report_window_event(WindowCloseRequested{});
  return FALSE;  // closing goes ahead
}

void GtkWebviewWindow::on_destroy(GtkWidget*, gpointer data) {
  // Held here: the report may drop the last other owner of the window.
  auto self = static_cast<SignalRelay*>(data)->window.lock();
  if (!self) return;
  self->destroyed_ = true;
  self->report_window_event(WindowDestroyed{});
}

gboolean GtkWebviewWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto self = static_cast<SignalRelay*>(data)->window.lock();
  if (!self) return FALSE;
  if (event->type == GDK_BUTTON_PRESS) {
    self->last_press_ = ButtonPress{event->button, static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                                    event->time};
  }
  return FALSE;  // the page still gets the press
}

}  // namespace skiff::gtk

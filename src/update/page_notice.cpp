// The page notice: the pending version copied under the lock, then evaluated
// in the main window without holding anything.
#include "update/page_notice.h"

#include "update/pending_update.h"

namespace update {

void announce_pending_update(const skiff::AppHandle& app) {
  std::optional<std::string> version;
  if (auto pending = app.try_state<PendingUpdate>()) version = pending->pending_version();
  auto window = app.get_webview_window("main");
  if (!version || !window) return;
  (void)window->eval(update_notice_script(*version));
}

void on_main_page_load(const skiff::AppHandle& app, const skiff::WebviewWindow& /*window*/,
                       const skiff::PageLoadPayload& payload) {
  if (payload.event == skiff::PageLoadEvent::Finished) announce_pending_update(app);
}

}  // namespace update

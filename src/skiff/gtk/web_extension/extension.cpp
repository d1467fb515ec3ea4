// skiff's web process extension: WebKitGTK loads it into each web process it
// starts, with this run's start-up data, and it gives every frame of every
// page the page-command bridge.
#include <webkit2/webkit-web-extension.h>

#include "skiff/gtk/page_call_messages.h"
#include "skiff/gtk/web_extension/frame_bridge.h"

namespace skiff::gtk::web_extension {
namespace {

// The page's own script world: the bridge is what the page calls, so it is
// made there, by native code, before any of the page's scripts run.
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer setup) {
  install_frame_bridge(*static_cast<const BridgeSetup*>(setup), page, frame, world);
}

}  // namespace
}  // namespace skiff::gtk::web_extension

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* data) {
  using namespace skiff::gtk;
  auto* variant = const_cast<GVariant*>(data);
  // Without the program's data there is no key to speak with: no bridge.
  if (variant == nullptr || !g_variant_is_of_type(variant, G_VARIANT_TYPE(page_call::kStartupType))) return;
  const char* key = nullptr;
  const char* script = nullptr;
  g_variant_get(variant, "(&s&s)", &key, &script);
  // Lives as long as the web process.
  static web_extension::BridgeSetup setup;
  setup = {extension, key, script};
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(web_extension::on_window_object_cleared), &setup);
}

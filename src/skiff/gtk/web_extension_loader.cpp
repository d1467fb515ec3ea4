#include "skiff/gtk/web_extension_loader.h"

#include <webkit2/webkit2.h>

#include <filesystem>
#include <system_error>

#include "skiff/gtk/page_call_messages.h"

namespace skiff::gtk {
namespace {

constexpr const char* kExtensionFile = "libskiff_web_extension.so";

// What the web processes of this run are given; set before the first starts.
struct Startup {
  PageBridge bridge;
  bool connected = false;
};

Startup& startup() {
  static Startup state;
  return state;
}

void on_initialize_web_extensions(WebKitWebContext* context, gpointer) {
  const std::string folder = web_extension_folder();
  webkit_web_context_set_web_extensions_directory(context, folder.c_str());
  const PageBridge& bridge = startup().bridge;
  webkit_web_context_set_web_extensions_initialization_user_data(
      context, g_variant_new(page_call::kStartupType, bridge.invoke_key.c_str(), bridge.script.c_str()));
}

}  // namespace

std::string web_extension_folder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return (program.parent_path() / page_call::kExtensionFolder).string();
}

Result<void> load_web_extension(const PageBridge& bridge) {
  std::error_code error;
  const std::filesystem::path file = std::filesystem::path(web_extension_folder()) / kExtensionFile;
  if (!std::filesystem::is_regular_file(file, error)) {
    return std::unexpected("the web process extension is missing: " + file.string());
  }
  Startup& state = startup();
  state.bridge = bridge;
  if (!state.connected) {
    g_signal_connect(webkit_web_context_get_default(), "initialize-web-extensions",
                     G_CALLBACK(on_initialize_web_extensions), nullptr);
    state.connected = true;
  }
  return {};
}

}  // namespace skiff::gtk

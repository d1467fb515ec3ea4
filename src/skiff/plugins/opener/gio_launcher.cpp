// The default-handler launch through GIO.
#include <gio/gio.h>

#include <memory>
#include <string>

#include "skiff/plugins/opener/default_handler_launcher.h"

namespace skiff::plugins::opener {
namespace {

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

class GioLauncher : public DefaultHandlerLauncher {
 public:
  Result<void> launch(std::string_view url) override {
    const std::string text(url);
    GError* raw = nullptr;
    const gboolean launched = g_app_info_launch_default_for_uri(text.c_str(), nullptr, &raw);
    ErrorPtr error(raw);
    if (!launched) return std::unexpected(error ? std::string(error->message) : "cannot open " + text);
    return {};
  }
};

}  // namespace

std::shared_ptr<DefaultHandlerLauncher> make_gio_launcher() { return std::make_shared<GioLauncher>(); }

}  // namespace skiff::plugins::opener

// Entry point of skiff's GTK backend: the Runtime that runs webview windows on
// GTK 3 + WebKitGTK and the tray icon on libayatana-appindicator.
#pragma once

#include <memory>
#include <string>

#include "skiff/runtime.h"

namespace skiff::gtk {

// Initializes GTK on the calling thread, which becomes the main thread. The
// launcher badge names the deployment's application identifier.
std::shared_ptr<Runtime> make_runtime();

// The same with the application identifier that names the launcher entry
// ("application://<identifier>.desktop").
std::shared_ptr<Runtime> make_runtime(std::string app_identifier);

}  // namespace skiff::gtk

// The web process extension the program carries beside itself: WebKit is
// told where it is and given this run's start-up data before its first web
// process starts.
#pragma once

#include <string>

#include "skiff/types.h"
#include "skiff/window.h"

namespace skiff::gtk {

// The folder the extension is in: beside the running program.
std::string web_extension_folder();

// Gives every web process WebKit starts from now on the extension and
// `bridge`. Fails when the extension is not where the program carries it:
// without it no page could call a command. Main thread.
Result<void> load_web_extension(const PageBridge& bridge);

}  // namespace skiff::gtk

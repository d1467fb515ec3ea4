// Brings the main window to the front.
#pragma once

#include "skiff/app.h"

namespace shell {

// Shows, unminimizes and focuses the window "main", ignoring every error;
// does nothing when the window does not exist.
void show_main_window(const skiff::AppHandle& app);

}  // namespace shell

// Tells the console page in the main window that an update is pending.
#pragma once

#include <string>
#include <string_view>

#include "skiff/app.h"
#include "skiff/window.h"

namespace update {

// The notice script for a version: sets window.__dodovUzovtopUpdate and
// dispatches "mirva:desktop-update".
std::string update_notice_script(std::string_view version);

// Evaluates the notice in the window "main" when an update is pending and
// that window exists; otherwise does nothing. Callable from any thread.
void announce_pending_update(const skiff::AppHandle& app);

// Page-load hook of the main window: a finished load repeats the notice.
void on_main_page_load(const skiff::AppHandle& app, const skiff::WebviewWindow& window,
                       const skiff::PageLoadPayload& payload);

}  // namespace update

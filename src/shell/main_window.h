// The main window: its options, user agent, page script and hooks.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/url.h"
#include "shell/threads.h"
#include "skiff/app.h"
#include "skiff/window_builder.h"

namespace shell {

inline constexpr std::string_view USER_AGENT =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 "
    "Safari/605.1.15 DodovUzov/0.2.2";
inline constexpr std::string_view DEV_VARIANT_PREFIX = "window.__mirvaAppVariant='dev';";

// The page script's text.
std::string_view page_script();

// The main frame's initialization script for the running variant.
std::string initialization_script();

// Minimum inner size of 960 x 640 logical pixels.
skiff::WebviewWindowBuilder& apply_min_size(skiff::WebviewWindowBuilder& builder);

// Builds the hidden window "main" at the start URL; `threads` starts the
// install threads of the navigation policy.
skiff::Result<skiff::WebviewWindow> create_main_window(const skiff::AppHandle& app, const base::Url& start,
                                                       std::string product_name,
                                                       std::shared_ptr<ThreadSpawner> threads);

}  // namespace shell

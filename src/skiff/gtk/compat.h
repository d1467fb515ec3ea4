// The few places where WebKitGTK versions differ, kept in one header.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace skiff::gtk::compat {

// Hands a script to the page without waiting for its result.
inline void evaluate_script(WebKitWebView* view, const std::string& script) {
#if WEBKIT_CHECK_VERSION(2, 40, 0)
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
#else
  webkit_web_view_run_javascript(view, script.c_str(), nullptr, nullptr, nullptr);
#endif
}

}  // namespace skiff::gtk::compat

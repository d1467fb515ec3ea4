// skiff's local content scheme on WebKitGTK's default web context.
#pragma once

#include <string>

#include "skiff/runtime.h"

namespace skiff::gtk {

// Answers every request of the scheme with the handler's response; the scheme
// counts as secure and CORS-enabled, so its pages load and may fetch.
void register_local_scheme(const std::string& scheme, SchemeHandler handler);

}  // namespace skiff::gtk

// The main frame's navigations to claimed addresses, stopped inside the web
// process. WebKitGTK's navigation-policy decision does not say which frame
// navigates, but its content rules do know: a rule limited to documents of
// the top frame blocks the main frame's load of a claimed address before its
// request leaves, and the main frame's load then fails with a policy error,
// while a frame inside the page loads the same address untouched.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "skiff/types.h"
#include "skiff/window.h"

namespace skiff::gtk {

// The content-blocker rule list (WebKit's JSON form) for the claims.
std::string navigation_rules_json(const std::vector<NavigationClaim>& claims);

// Compiles the rules in a private folder that is gone again when `done`
// runs on the main thread with the filter (or the compiler's error).
void compile_navigation_rules(const std::vector<NavigationClaim>& claims,
                              std::function<void(Result<WebKitUserContentFilter*>)> done);

}  // namespace skiff::gtk

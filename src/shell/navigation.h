// The main window's navigation and new-window policy.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/url.h"
#include "shell/threads.h"
#include "skiff/app.h"
#include "skiff/window.h"

namespace shell {

inline constexpr std::string_view kUpdateInstallPath = "/__mirva-desktop/update-install";
inline constexpr std::string_view kGoogleSignInStartPath = "/api/auth/google/app/start";

// The page to return to after an update: the decoded "return" value when it
// is a same-site path, else "/".
std::string sanitize_return_path(const std::optional<std::string>& value);

// True when the text holds a backslash anywhere.
bool contains_backslash(std::string_view text);

// The return path when the target is the update-install trigger on the
// console origin; nothing otherwise.
std::optional<std::string> update_install_return_path(const base::Url& target);

// The address to open in the system browser when the target is the Google
// sign-in start (with app=dev added in the development variant); nothing
// otherwise.
std::optional<std::string> sign_in_browser_url(const base::Url& target);

// The addresses handle_navigation cancels (the update-install trigger on the
// console origin, the Google sign-in start), as the window's navigation
// claims: the window asks the hook about these only.
std::vector<skiff::NavigationClaim> navigation_claims();

// Lets the navigation go ahead (true) or handles it here and cancels it:
// the update-install trigger starts an install thread, the Google sign-in
// start goes to the system browser.
bool handle_navigation(const skiff::AppHandle& app, const base::Url& target, ThreadSpawner& threads);

// Every request for a new window is refused.
skiff::NewWindowResponse refuse_new_window(const base::Url& url, skiff::NewWindowFeatures features);

}  // namespace shell

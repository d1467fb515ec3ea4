// Sign-in links of the program's URL scheme, turned into console navigations.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "skiff/app.h"

namespace shell {

// The link text last given to handle_auth_link, so an exact repeat is ignored.
struct LastDeepLink {
  std::mutex mutex;  // guards `link`
  std::optional<std::string> link;
};

// min_len <= length <= 128 and only ASCII letters, digits, "-" and "_".
bool is_safe_token(std::string_view text, std::size_t min_len);

// Handles one link: the console's exchange address for a usable code and
// state, its cancel address for an "error", nothing otherwise.
void handle_auth_link(const skiff::AppHandle& app, std::string_view url);

// The listener of forwarded links: a JSON array of absolute URL strings.
void handle_deep_link_event(const skiff::AppHandle& app, std::string_view payload);

// Registers the URL schemes, subscribes to forwarded links and handles the
// links this process was started with.
void setup_deep_links(const skiff::AppHandle& app);

}  // namespace shell

// The icon a notification server is given: a theme icon's name or the
// file:// URI of a readable image, nothing else.
#pragma once

#include <optional>
#include <string>

namespace skiff::plugins::notification {

// The page's icon as the server's app_icon: the name when it is an icon
// name ("dialog-information"), the file:// URI when it is a file:// URI or
// an absolute path of a readable regular file that holds an image, and ""
// (no icon) for anything else: web addresses, relative paths, folders,
// devices, pipes, files that are no image.
std::string icon_reference(const std::optional<std::string>& icon);

}  // namespace skiff::plugins::notification

// A private folder (mode 0700) holding the tray icon as a PNG file, since the
// indicator takes icons by name from a theme folder.
#pragma once

#include <filesystem>
#include <string>

#include "skiff/types.h"

namespace skiff::gtk {

class IconFolder {
 public:
  // Makes a fresh folder under $XDG_RUNTIME_DIR, or the temporary folder.
  static Result<IconFolder> create();
  IconFolder(IconFolder&& other) noexcept;
  IconFolder& operator=(IconFolder&&) = delete;
  IconFolder(const IconFolder&) = delete;
  IconFolder& operator=(const IconFolder&) = delete;
  // Removes the folder and what it holds.
  ~IconFolder();

  const std::filesystem::path& path() const { return path_; }

  // Writes the image as "<name>.png"; the icon name is then `name`.
  Result<void> write_png(const std::string& name, const Image& image) const;

 private:
  explicit IconFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

// A name of letters, digits, '-' and '_' only, usable as an icon name.
std::string icon_name_for(const std::string& id, unsigned serial);

}  // namespace skiff::gtk

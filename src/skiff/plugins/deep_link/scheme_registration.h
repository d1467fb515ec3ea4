// Registration of a URL scheme for the current user: the registry entries
// of the Windows form, and the desktop entry plus mimeapps.list default of
// the freedesktop form.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "skiff/types.h"

namespace skiff::plugins::deep_link {

// One REG_SZ value under HKEY_CURRENT_USER; an empty value name is the
// key's default value.
struct RegistryEntry {
  std::string key;
  std::string value_name;
  std::string data;
  friend bool operator==(const RegistryEntry&, const RegistryEntry&) = default;
};

// Drops the extended-length prefix ("\\?\") in front of a drive letter when
// the rest is still a valid path.
std::string without_extended_length_prefix(std::string_view path);

// The four values that make `exe_path` the handler of `scheme`, in the order
// they are written.
std::vector<RegistryEntry> registry_entries(std::string_view scheme, std::string_view identifier, std::string_view exe_path);

// One argument of a desktop entry's Exec key, quoted and escaped.
std::string quote_exec_argument(std::string_view argument);

// The program as one application to the desktop: the entry's file name is
// the windows' app_id (and X11 class), so the shell finds the windows' icon
// and launcher through it, and the entry opens links of the schemes.
struct DesktopEntry {
  std::string identifier;
  std::string name;
  std::string exe_path;
  std::vector<std::string> schemes;  // in configured order
};

// "<identifier>.desktop"
std::string desktop_entry_file_name(std::string_view identifier);
// The per-scheme entry earlier versions wrote; a registration removes it.
std::string former_handler_file_name(std::string_view identifier, std::string_view scheme);

std::string desktop_entry_text(const DesktopEntry& entry);

// <data home>/icons/hicolor/<W>x<H>/apps/<identifier>.png: where the entry's
// icon name finds the window icon.
std::filesystem::path icon_file_path(const std::filesystem::path& data_home, std::string_view identifier,
                                     const Image& icon);

// mimeapps.list with the default handler of x-scheme-handler/<scheme> set to
// `desktop_file`; every other line is kept as it was.
std::string set_default_scheme_handler(std::string_view mimeapps, std::string_view scheme, std::string_view desktop_file);

// Writes the desktop entry under <data home>/applications (with the window
// icon, when there is one, under <data home>/icons) and makes it the
// default for `scheme` in <config home>/mimeapps.list.
struct XdgFolders {
  std::filesystem::path data_home;
  std::filesystem::path config_home;
};
Result<XdgFolders> user_xdg_folders();
Result<void> register_desktop_scheme(const XdgFolders& folders, const DesktopEntry& entry, std::string_view scheme,
                                     const std::optional<Image>& icon);

// The image as PNG bytes; an error when its pixels do not match its size.
Result<std::string> encode_png(const Image& image);

// Writes a file by a temporary file in the same folder and a rename.
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view content);

}  // namespace skiff::plugins::deep_link

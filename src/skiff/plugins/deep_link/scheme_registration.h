// Registration of a URL scheme for the current user: the registry entries
// of the Windows form, and the desktop entry plus mimeapps.list default of
// the freedesktop form.
#pragma once

#include <filesystem>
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

// The file name of our desktop entry for a scheme.
std::string desktop_entry_file_name(std::string_view identifier, std::string_view scheme);

// The desktop entry that opens links of `scheme` with `exe_path`.
std::string desktop_entry_text(std::string_view scheme, std::string_view identifier, std::string_view exe_path);

// mimeapps.list with the default handler of x-scheme-handler/<scheme> set to
// `desktop_file`; every other line is kept as it was.
std::string set_default_scheme_handler(std::string_view mimeapps, std::string_view scheme, std::string_view desktop_file);

// Writes the desktop entry under <data home>/applications and makes it the
// default in <config home>/mimeapps.list.
struct XdgFolders {
  std::filesystem::path data_home;
  std::filesystem::path config_home;
};
Result<XdgFolders> user_xdg_folders();
Result<void> register_desktop_scheme(const XdgFolders& folders, std::string_view scheme, std::string_view identifier,
                                     std::string_view exe_path);

// Writes a file by a temporary file in the same folder and a rename.
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view content);

}  // namespace skiff::plugins::deep_link

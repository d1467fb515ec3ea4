// Scheme registration for freedesktop desktops: a desktop entry of ours in
// the user's applications folder, made the default handler of the scheme in
// the user's mimeapps.list.
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "skiff/plugins/deep_link/scheme_registration.h"
#include "skiff/replace_file.h"

namespace skiff::plugins::deep_link {
namespace {

constexpr std::string_view kDefaultApplications = "[Default Applications]";

// The freedesktop Desktop Entry format's escapes for values of type string.
std::string escape_string_value(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool is_group_header(std::string_view line) { return trim(line).starts_with('['); }

bool is_key_line(std::string_view line, std::string_view key) {
  const std::string_view trimmed = trim(line);
  if (trimmed.starts_with('#')) return false;
  const auto equals = trimmed.find('=');
  return equals != std::string_view::npos && trim(trimmed.substr(0, equals)) == key;
}

std::string errno_text(std::string_view what, const std::filesystem::path& path) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

Result<std::filesystem::path> absolute_env_folder(const char* name) {
  const char* value = std::getenv(name);
  if (value != nullptr && value[0] == '/') return std::filesystem::path(value);
  return std::unexpected(std::string());
}

Result<std::filesystem::path> home_folder() {
  if (auto home = absolute_env_folder("HOME")) return home;
  if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') {
    return std::filesystem::path(entry->pw_dir);
  }
  return std::unexpected("cannot determine the home folder");
}

Result<std::string> read_optional_file(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error) && !error) return std::string();
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(errno_text("cannot read", path));
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return std::unexpected(errno_text("cannot read", path));
  return content.str();
}

Result<void> create_folder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected("cannot create " + folder.string() + ": " + error.message());
  return {};
}

}  // namespace

std::string quote_exec_argument(std::string_view argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
    if (c == '%') quoted.push_back('%');  // a literal percent sign, not a field code
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return escape_string_value(quoted);
}

std::string desktop_entry_file_name(std::string_view identifier) { return std::string(identifier) + ".desktop"; }

std::string former_handler_file_name(std::string_view identifier, std::string_view scheme) {
  return std::string(identifier) + "-handler-" + std::string(scheme) + ".desktop";
}

std::string desktop_entry_text(const DesktopEntry& entry) {
  std::string text = "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Name=" + escape_string_value(entry.name.empty() ? entry.identifier : entry.name) + "\n";
  text += "Exec=" + quote_exec_argument(entry.exe_path) + " %u\n";
  text += "Icon=" + escape_string_value(entry.identifier) + "\n";
  text += "StartupWMClass=" + escape_string_value(entry.identifier) + "\n";
  text += "MimeType=";
  for (const std::string& scheme : entry.schemes) text += "x-scheme-handler/" + scheme + ";";
  text += "\n";
  text += "NoDisplay=true\n";
  return text;
}

std::filesystem::path icon_file_path(const std::filesystem::path& data_home, std::string_view identifier,
                                     const Image& icon) {
  const std::string size = std::to_string(icon.width) + "x" + std::to_string(icon.height);
  return data_home / "icons" / "hicolor" / size / "apps" / (std::string(identifier) + ".png");
}

std::string set_default_scheme_handler(std::string_view mimeapps, std::string_view scheme, std::string_view desktop_file) {
  const std::string key = "x-scheme-handler/" + std::string(scheme);
  const std::string entry = key + "=" + std::string(desktop_file) + ";";
  std::vector<std::string> lines = split_lines(mimeapps);

  std::size_t header = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (trim(lines[i]) == kDefaultApplications) {
      header = i;
      break;
    }
  }
  if (header == lines.size()) {
    if (!lines.empty() && !trim(lines.back()).empty()) lines.emplace_back();
    lines.emplace_back(kDefaultApplications);
    lines.push_back(entry);
  } else {
    std::size_t end = header + 1;
    while (end < lines.size() && !is_group_header(lines[end])) ++end;
    bool replaced = false;
    std::size_t last_filled = header;
    for (std::size_t i = header + 1; i < end; ++i) {
      if (is_key_line(lines[i], key)) {
        lines[i] = entry;
        replaced = true;
      }
      if (!trim(lines[i]).empty()) last_filled = i;
    }
    if (!replaced) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last_filled + 1), entry);
  }

  std::string out;
  for (const std::string& line : lines) {
    out += line;
    out += '\n';
  }
  return out;
}

Result<XdgFolders> user_xdg_folders() {
  XdgFolders folders;
  if (auto data = absolute_env_folder("XDG_DATA_HOME")) {
    folders.data_home = *data;
  } else if (auto home = home_folder()) {
    folders.data_home = *home / ".local" / "share";
  } else {
    return std::unexpected(home.error());
  }
  if (auto config = absolute_env_folder("XDG_CONFIG_HOME")) {
    folders.config_home = *config;
  } else if (auto home = home_folder()) {
    folders.config_home = *home / ".config";
  } else {
    return std::unexpected(home.error());
  }
  return folders;
}

Result<void> write_file_atomically(const std::filesystem::path& requested, std::string_view content) {
  std::error_code error;
  std::filesystem::path path = requested;
  // A linked file (kept elsewhere, as with managed dotfiles) is written in place of the link.
  if (std::filesystem::is_symlink(path, error)) {
    path = std::filesystem::canonical(path, error);
    if (error) return std::unexpected("cannot resolve " + requested.string() + ": " + error.message());
  }
  return replace_file(path, content, 0644);
}

Result<void> register_desktop_scheme(const XdgFolders& folders, const DesktopEntry& entry, std::string_view scheme,
                                     const std::optional<Image>& icon) {
  if (icon) {
    const std::filesystem::path icon_path = icon_file_path(folders.data_home, entry.identifier, *icon);
    auto png = encode_png(*icon);
    if (!png) return std::unexpected(png.error());
    if (auto created = create_folder(icon_path.parent_path()); !created) return created;
    if (auto written = write_file_atomically(icon_path, *png); !written) return written;
  }
  const std::string file_name = desktop_entry_file_name(entry.identifier);
  const std::filesystem::path applications = folders.data_home / "applications";
  if (auto created = create_folder(applications); !created) return created;
  if (auto written = write_file_atomically(applications / file_name, desktop_entry_text(entry)); !written) {
    return written;
  }
  // The former per-scheme entry would stay behind as a second handler.
  std::error_code ignored;
  std::filesystem::remove(applications / former_handler_file_name(entry.identifier, scheme), ignored);
  if (auto created = create_folder(folders.config_home); !created) return created;
  const std::filesystem::path mimeapps = folders.config_home / "mimeapps.list";
  auto current = read_optional_file(mimeapps);
  if (!current) return std::unexpected(current.error());
  return write_file_atomically(mimeapps, set_default_scheme_handler(*current, scheme, file_name));
}

}  // namespace skiff::plugins::deep_link

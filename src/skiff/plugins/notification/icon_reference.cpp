// Which of the page's icons a notification server may be given.
#include "skiff/plugins/notification/icon_reference.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "skiff/gtk/glib_handles.h"

namespace skiff::plugins::notification {
namespace {

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// An icon theme's name: a file name without its extension, such as
// "mail-unread" or "org.example.App-symbolic".
bool is_icon_name(std::string_view name) {
  if (name.empty() || name.size() > 255 || !is_ascii_alnum(name.front())) return false;
  for (const char c : name) {
    if (!is_ascii_alnum(c) && c != '-' && c != '_' && c != '.' && c != '+') return false;
  }
  return true;
}

// A regular file the server can read and that an image loader recognises.
// The type is checked before anything opens the file: opening a pipe would
// wait for a writer.
bool is_readable_image(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (::access(path.c_str(), R_OK) != 0) return false;
  return gdk_pixbuf_get_file_info(path.c_str(), nullptr, nullptr) != nullptr;
}

// The local path of an absolute path or of a file:// URI without a host
// (or with "localhost"); "" for anything else.
std::string local_path(const std::string& icon) {
  // A NUL would end the path early: another file than the one named.
  if (icon.find('\0') != std::string::npos) return {};
  if (icon.starts_with('/')) return icon;
  if (!icon.starts_with("file://")) return {};
  gchar* host = nullptr;
  gtk::GCharPtr path(g_filename_from_uri(icon.c_str(), &host, nullptr));
  gtk::GCharPtr owned_host(host);
  if (!path || (host != nullptr && std::string_view(host) != "localhost")) return {};
  return path.get();
}

}  // namespace

std::string icon_reference(const std::optional<std::string>& icon) {
  if (!icon) return {};
  if (is_icon_name(*icon)) return *icon;
  const std::string path = local_path(*icon);
  if (path.empty() || !is_readable_image(path)) return {};
  gtk::GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  return uri ? std::string(uri.get()) : std::string();
}

}  // namespace skiff::plugins::notification

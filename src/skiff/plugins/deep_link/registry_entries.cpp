// The registry values that make the program the handler of a URL scheme.
#include <algorithm>

#include "skiff/plugins/deep_link/scheme_registration.h"

namespace skiff::plugins::deep_link {
namespace {

constexpr std::string_view kExtendedLengthPrefix = R"(\\?\)";
constexpr std::size_t kMaxPath = 260;  // MAX_PATH, the terminating NUL included

bool is_drive_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A drive-absolute path that means the same without the prefix: short
// enough, no character the Win32 path rules reject or rewrite ('/' is a
// separator there), no "." or ".." component and no component ending in a
// dot or a space (both are trimmed without the prefix).
bool is_plain_drive_path(std::string_view path) {
  if (path.size() < 3 || path.size() >= kMaxPath) return false;
  if (!is_drive_letter(path[0]) || path[1] != ':' || path[2] != '\\') return false;
  std::string_view rest = path.substr(3);
  if (std::any_of(rest.begin(), rest.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || std::string_view(R"(<>:"/|?*)").find(c) != std::string_view::npos;
      })) {
    return false;
  }
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find('\\', start);
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view component = rest.substr(start, end - start);
    if (component.empty()) {
      if (end != rest.size()) return false;  // "\\" inside the path
    } else if (component == "." || component == ".." || component.back() == '.' || component.back() == ' ') {
      return false;
    }
    start = end + 1;
  }
  return true;
}

}  // namespace

std::string without_extended_length_prefix(std::string_view path) {
  if (path.starts_with(kExtendedLengthPrefix)) {
    const std::string_view rest = path.substr(kExtendedLengthPrefix.size());
    if (is_plain_drive_path(rest)) return std::string(rest);
  }
  return std::string(path);
}

std::vector<RegistryEntry> registry_entries(std::string_view scheme, std::string_view identifier, std::string_view exe_path) {
  const std::string key = "Software\\Classes\\" + std::string(scheme);
  const std::string exe = without_extended_length_prefix(exe_path);
  return {
      {key, "", "URL:" + std::string(identifier) + " protocol"},
      {key, "URL Protocol", ""},
      {key + "\\DefaultIcon", "", exe + ",0"},
      {key + "\\shell\\open\\command", "", "\"" + exe + "\" \"%1\""},
  };
}

}  // namespace skiff::plugins::deep_link

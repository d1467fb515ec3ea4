// Per-user folders: the configuration folder and the temporary folder.
#include <cstdlib>
#include <string>
#include <system_error>
#include <string_view>

#include "skiff/app.h"

namespace skiff {
namespace {

// An environment variable that holds an absolute path, else nothing.
std::optional<std::filesystem::path> absolute_env_path(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

}  // namespace

Result<std::filesystem::path> PathResolver::app_config_dir() const {
  // XDG Base Directory: a relative $XDG_CONFIG_HOME is invalid and ignored.
  if (auto config_home = absolute_env_path("XDG_CONFIG_HOME")) return *config_home / identifier_;
  if (auto home = absolute_env_path("HOME")) return *home / ".config" / identifier_;
  return std::unexpected(std::string("unknown path: neither XDG_CONFIG_HOME nor HOME is set"));
}

Result<std::filesystem::path> PathResolver::temp_dir() const {
  // A relative $TMPDIR names a folder below the current one.
  const char* value = std::getenv("TMPDIR");
  if (value == nullptr || *value == '\0') return std::filesystem::path("/tmp");
  std::error_code ec;
  auto path = std::filesystem::absolute(value, ec);
  if (ec) return std::unexpected(ec.message() + " (os error " + std::to_string(ec.value()) + ")");
  return path;
}

}  // namespace skiff

// The deep-link plugin: configured schemes, current links and registration.
#include "skiff/plugins/deep_link/deep_link.h"

#include <filesystem>
#include <system_error>

#include "config/builtin_config.h"
#include "skiff/plugins/deep_link/deep_link_config.h"
#include "skiff/plugins/deep_link/scheme_registration.h"

namespace skiff::plugins::deep_link {
namespace {

// RFC 3986's scheme: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ). The scheme
// becomes part of file names and mimeapps.list keys, so nothing else passes.
bool is_scheme_syntax(std::string_view scheme) {
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (scheme.empty() || !alpha(scheme.front())) return false;
  for (char c : scheme) {
    if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

Result<std::string> executable_path() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected("cannot determine the executable path: " + error.message());
  return path.string();
}

}  // namespace

Result<void> DeepLinkPlugin::initialize(const AppHandle& app, const nlohmann::json& config) {
  auto parsed = parse_deep_link_config(config);
  if (!parsed) return std::unexpected(section_error(name(), parsed.error()));
  identifier_ = app.identifier();
  if (!*parsed) return {};
  has_config_ = true;
  schemes_ = std::move((*parsed)->schemes);
  if (std::optional<base::Url> link = startup_link(app.args(), schemes_)) {
    std::vector<base::Url> links{std::move(*link)};
    const std::string payload = new_url_payload(links);
    {
      auto held = lock_current_links();
      replace_current_links(held, std::move(links));
    }
    (void)app.emit(kNewUrlEvent, payload);
  }
  return {};
}

bool DeepLinkPlugin::has_config() const { return has_config_; }

const std::vector<std::string>& DeepLinkPlugin::schemes() const { return schemes_; }

Result<void> DeepLinkPlugin::register_scheme(const AppHandle& app, std::string_view scheme) const {
  if (!is_scheme_syntax(scheme)) return std::unexpected("invalid URL scheme: " + std::string(scheme));
  auto exe = executable_path();
  if (!exe) return std::unexpected(exe.error());
  auto folders = user_xdg_folders();
  if (!folders) return std::unexpected(folders.error());
  // Registered in configured order, the entry names the schemes up to this one.
  DesktopEntry entry{identifier_, app.package_info().name, *exe, {}};
  for (const std::string& configured : schemes_) {
    entry.schemes.push_back(configured);
    if (configured == scheme) break;
  }
  if (entry.schemes.empty() || entry.schemes.back() != scheme) entry.schemes.emplace_back(scheme);
  return register_desktop_scheme(*folders, entry, scheme, app.default_window_icon());
}

Result<std::optional<std::vector<base::Url>>> DeepLinkPlugin::get_current() const {
  std::lock_guard guard(current_mutex_);
  if (current_.empty()) return std::optional<std::vector<base::Url>>{};
  return std::optional<std::vector<base::Url>>{current_};
}

std::unique_lock<std::mutex> DeepLinkPlugin::lock_current_links() const { return std::unique_lock(current_mutex_); }

void DeepLinkPlugin::replace_current_links(const std::unique_lock<std::mutex>& held, std::vector<base::Url> links) const {
  if (held.mutex() != &current_mutex_ || !held.owns_lock()) return;
  current_ = std::move(links);
}

std::shared_ptr<DeepLinkPlugin> init() { return std::make_shared<DeepLinkPlugin>(); }

}  // namespace skiff::plugins::deep_link

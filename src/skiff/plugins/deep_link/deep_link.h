// The deep-link plugin: the program's URL schemes from the configuration,
// the links the process was started with, their replacement by links that
// later starts forward, and the scheme registration with the system.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/url.h"
#include "skiff/app.h"
#include "skiff/plugin.h"

namespace skiff::plugins::deep_link {

// The event announcing new links; its payload is a JSON array of URL strings.
inline constexpr std::string_view kNewUrlEvent = "deep-link://new-url";

class DeepLinkPlugin : public Plugin {
 public:
  DeepLinkPlugin() = default;
  DeepLinkPlugin(const DeepLinkPlugin&) = delete;
  DeepLinkPlugin& operator=(const DeepLinkPlugin&) = delete;

  std::string_view name() const override { return "deep-link"; }
  Result<void> initialize(const AppHandle& app, const nlohmann::json& config) override;

  // Whether the configuration has a "deep-link" section.
  bool has_config() const;
  // The configured schemes, in configured order.
  const std::vector<std::string>& schemes() const;
  // Makes this program the user's handler of the scheme.
  Result<void> register_scheme(const AppHandle& app, std::string_view scheme) const;

  // The current links; std::nullopt when there are none.
  Result<std::optional<std::vector<base::Url>>> get_current() const;
  // The lock over the current links, for a replace-and-announce step.
  std::unique_lock<std::mutex> lock_current_links() const;
  // Replaces the current links; `held` must be a lock from lock_current_links().
  void replace_current_links(const std::unique_lock<std::mutex>& held, std::vector<base::Url> links) const;

 private:
  bool has_config_ = false;
  std::vector<std::string> schemes_;
  std::string identifier_;
  mutable std::mutex current_mutex_;  // guards current_
  mutable std::vector<base::Url> current_;
};

std::shared_ptr<DeepLinkPlugin> init();

}  // namespace skiff::plugins::deep_link

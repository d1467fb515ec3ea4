// Hands a URL to the system's default handler for its scheme.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "skiff/types.h"

namespace skiff::plugins::opener {

class DefaultHandlerLauncher {
 public:
  virtual ~DefaultHandlerLauncher() = default;
  virtual Result<void> launch(std::string_view url) = 0;
};

// GIO's g_app_info_launch_default_for_uri (the user's mimeapps.list and
// desktop settings decide).
std::shared_ptr<DefaultHandlerLauncher> make_gio_launcher();

// Records every URL; fails with `failure` when it is set.
class RecordingLauncher : public DefaultHandlerLauncher {
 public:
  Result<void> launch(std::string_view url) override {
    launched.emplace_back(url);
    if (!failure.empty()) return std::unexpected(failure);
    return {};
  }
  std::vector<std::string> launched;
  std::string failure;
};

}  // namespace skiff::plugins::opener

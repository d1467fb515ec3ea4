// libFuzzer target: the main window's navigation checks on any address, as
// it is and relative to the console: the update-install trigger only ever
// returns to a same-site path, the sign-in start only ever leaves for the
// console's own sign-in address, and no new window is ever allowed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/url.h"
#include "mirva/deployment.h"
#include "shell/navigation.h"
#include "shell/start_url.h"

namespace {

void check_return_path(const std::string& path) {
  if (path.empty() || path.front() != '/') std::abort();
  if (path != "/" && (path.starts_with("//") || shell::contains_backslash(path))) std::abort();
}

void check(const base::Url& target) {
  if (auto path = shell::update_install_return_path(target)) check_return_path(*path);
  if (auto outgoing = shell::sign_in_browser_url(target)) {
    auto url = base::Url::parse(*outgoing);
    if (!url || url->scheme() != "https" || url->pathname() != shell::kGoogleSignInStartPath) std::abort();
    const std::string host = url->host_serialized();
    if (host != mirva::deployment::kConsoleHost && host != mirva::deployment::kDevConsoleHost &&
        url->origin() != shell::console_origin()) {
      std::abort();
    }
  }
  if (shell::refuse_new_window(target, {}) != skiff::NewWindowResponse::Deny) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  static const base::Url console = *base::Url::parse(shell::console_origin() + "/");
  check_return_path(shell::sanitize_return_path(std::string(input)));
  if (auto url = base::Url::parse(input)) check(*url);
  if (auto url = base::Url::parse(input, &console)) check(*url);
  return 0;
}

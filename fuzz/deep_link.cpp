// libFuzzer target: forwarded deep-link payloads (a JSON array of URLs) and
// single sign-in links. The main window only ever goes to the console's
// exchange address with safe tokens, or to its sign-in cancel address.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "main_window_app.h"
#include "shell/deep_link.h"
#include "shell/start_url.h"

namespace {

bool allowed_target(std::string_view url, const std::string& origin) {
  if (url == origin + "/login?app_login=cancel") return true;
  const std::string exchange = origin + "/api/auth/app/exchange?code=";
  if (!url.starts_with(exchange)) return false;
  url.remove_prefix(exchange.size());
  const std::size_t state = url.find("&state=");
  if (state == std::string_view::npos) return false;
  return shell::is_safe_token(url.substr(0, state), 32) && shell::is_safe_token(url.substr(state + 7), 16);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MainWindowApp main;
  static const std::string origin = shell::console_origin();
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto fake = main.app->runtime->window("main");
  const std::size_t before = fake->navigations().size();
  if (data[0] & 1) {
    shell::handle_auth_link(main.app->handle(), input);
  } else {
    shell::handle_deep_link_event(main.app->handle(), input);
  }
  const auto navigations = fake->navigations();
  for (std::size_t i = before; i < navigations.size(); ++i) {
    if (!allowed_target(navigations[i], origin)) std::abort();
  }
  return 0;
}

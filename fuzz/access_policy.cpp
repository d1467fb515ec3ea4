// libFuzzer target: the shipped access policy's decision for one page call
// (command key, caller URL, window label, invoke key, then the URL for the
// opener; fields split at tabs), caller classification and the opener scope.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/access_policy.h"

namespace {

std::vector<std::string_view> fields(std::string_view input, std::size_t count) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < count) {
    const std::size_t tab = input.find('\t');
    if (tab == std::string_view::npos) break;
    out.push_back(input.substr(0, tab));
    input.remove_prefix(tab + 1);
  }
  out.push_back(input);
  out.resize(count);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const config::AccessPolicy policy = [] {
    auto built = config::build_access_policy();
    if (!built) std::abort();
    return std::move(*built);
  }();
  static const config::LocalOrigin local{{"skiff"}, "skiff://localhost/"};
  constexpr std::string_view kKey = "0123456789abcdef";

  const auto f = fields(std::string_view(reinterpret_cast<const char*>(data), size), 5);
  const config::CallerOrigin caller = config::classify_caller(local, f[1]);
  if (caller.kind == config::CallerOrigin::Kind::Local) {
    // Local content is only what the shell serves itself: its own scheme,
    // or the protocol's host over http(s), after any user info.
    std::string lower(f[1]);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    bool served = lower.starts_with("skiff:");
    for (std::string_view scheme : {"http://", "https://"}) {
      if (!lower.starts_with(scheme)) continue;
      std::string_view authority = std::string_view(lower).substr(scheme.size());
      authority = authority.substr(0, authority.find_first_of("/?#\\"));
      authority.remove_prefix(authority.rfind('@') + 1);  // npos + 1 is 0
      served = authority == "skiff.localhost" || authority.starts_with("skiff.localhost:");
    }
    if (!served) std::abort();
  }
  (void)config::resolve_grants(policy, f[0], caller, f[2], f[2]);

  const auto decision =
      config::check_command_access(policy, local, config::CommandRequest{f[0], f[1], f[2], f[2], f[3], kKey});
  const auto* dispatch = std::get_if<config::Dispatch>(&decision);
  if (dispatch == nullptr) return 0;
  // Only the run's own key gets a call through.
  if (f[3] != kKey) std::abort();
  if (dispatch->plugin == "opener" && dispatch->command == "open_url") {
    (void)config::check_open_url_scope(policy, dispatch->grants, f[4], std::nullopt);
    (void)config::check_open_url_scope(policy, dispatch->grants, f[4], f[4]);
  }
  return 0;
}

// libFuzzer target: an update endpoint's answer body, through the HTTP client
// interface, to the update it offers (or none, or the check's error).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/semver.h"
#include "base/url.h"
#include "update/check_pass.h"

namespace {

class BodyClient : public update::HttpClient {
 public:
  explicit BodyClient(std::string_view body) : body_(body) {}
  std::expected<update::HttpResponse, update::HttpError> get(const std::string& url, std::string_view) override {
    return update::HttpResponse{200, url, std::vector<std::uint8_t>(body_.begin(), body_.end())};
  }

 private:
  std::string_view body_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  static const update::UpdaterSettings settings = [] {
    update::UpdaterSettings s;
    s.endpoints = {"https://updates.test/{{target}}/{{arch}}/{{current_version}}"};
    s.pubkey = "key";
    s.current_version = "0.2.2";
    return s;
  }();
  static const base::SemVer running = *base::SemVer::parse(settings.current_version);

  BodyClient client(body);
  auto result = update::check_for_update(settings, client);
  if (!result || !*result) return 0;
  // An offered update is strictly newer, in canonical form, with an
  // absolute download address.
  const update::AvailableUpdate& offered = **result;
  auto version = base::SemVer::parse(offered.version);
  if (!version || version->to_string() != offered.version) std::abort();
  if (base::compare_with_build_tiebreak(*version, running) != std::strong_ordering::greater) std::abort();
  if (!base::Url::parse(offered.download_url)) std::abort();
  return 0;
}

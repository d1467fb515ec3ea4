// libFuzzer target: parsing any input, alone and against a base, and the href round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/form_urlencoded.h"
#include "base/url.h"
#include "base/url_internal.h"

namespace {

// A success must serialize to an href that parses to the same href again.
void check_round_trip(const base::Url& url) {
  const std::string href = url.href();
  auto again = base::Url::parse(href);
  if (!again || again->href() != href) std::abort();
  (void)url.origin();
  (void)url.host();
  (void)url.search();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  static const base::Url kBases[] = {
      *base::Url::parse("https://user:pass@example.com:8080/dir/file?q#f"),
      *base::Url::parse("file:///C:/dir/file"),
      *base::Url::parse("sc://host/a/b"),
      *base::Url::parse("mailto:opaque"),
  };
  // can_parse agrees with parse, and parse's shortcut for plain URLs with the state machine.
  const auto parse_checked = [input](const base::Url* base_url) {
    auto url = base::Url::parse(input, base_url);
    if (base::Url::can_parse(input, base_url) != url.has_value()) std::abort();
    auto by_state_machine = base::url_internal::parse_without_shortcut(input, base_url);
    if (by_state_machine.has_value() != url.has_value() || (url && !(*url == *by_state_machine))) std::abort();
    if (url) check_round_trip(*url);
  };
  parse_checked(nullptr);
  for (const base::Url& base_url : kBases) parse_checked(&base_url);
  // Setters keep the record serializable.
  base::Url target = kBases[0];
  (void)target.set_host(input);
  (void)target.set_pathname(input);
  (void)target.set_search(input);
  base::form_urlencoded::append_query_pair(target, input, input);
  check_round_trip(target);
  (void)base::form_urlencoded::serialize(base::form_urlencoded::parse(input));
  return 0;
}

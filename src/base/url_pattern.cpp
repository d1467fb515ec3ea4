// URL patterns (https://urlpattern.spec.whatwg.org/#url-pattern-struct): create, test and match.
#include "base/url_pattern.h"

#include <array>
#include <charconv>

#include "base/url.h"
#include "base/url_pattern_canonicalize.h"
#include "base/url_pattern_constructor_string.h"

namespace base {
namespace {

using url_pattern::Component;

// https://urlpattern.spec.whatwg.org/#hostname-pattern-is-an-ipv6-address
bool hostname_pattern_is_ipv6(std::string_view input) {
  if (input.size() < 2) return false;
  return input[0] == '[' || (input[0] == '{' && input[1] == '[') || (input[0] == '\\' && input[1] == '[');
}

// https://urlpattern.spec.whatwg.org/#protocol-component-matches-a-special-scheme
bool matches_special_scheme(const Component& protocol) {
  static constexpr std::array<std::string_view, 6> kSpecialSchemes = {"ftp", "file", "http", "https", "ws", "wss"};
  for (const std::string_view scheme : kSpecialSchemes) {
    if (protocol.test(scheme)) return true;
  }
  return false;
}

UrlPatternComponentResult component_result(const Component& component, std::string_view input,
                                           url_pattern::ComponentGroups groups) {
  UrlPatternComponentResult result;
  result.input = std::string(input);
  const auto& names = component.group_names();
  for (std::size_t i = 0; i < groups.size() && i < names.size(); ++i) {
    result.groups.emplace_back(names[i], std::move(groups[i]));
  }
  return result;
}

// The port of a URL record as text, without allocating.
struct PortText {
  std::array<char, 8> digits{};
  std::size_t size = 0;
  std::string_view view() const { return {digits.data(), size}; }
};
PortText port_text(const Url& url) {
  PortText t;
  if (const auto port = url.port_number()) {
    const auto r = std::to_chars(t.digits.data(), t.digits.data() + t.digits.size(), *port);
    t.size = static_cast<std::size_t>(r.ptr - t.digits.data());
  }
  return t;
}

}  // namespace

std::expected<UrlPattern, std::string> UrlPattern::parse(std::string_view constructor_string,
                                                         std::optional<std::string_view> base_url,
                                                         UrlPatternOptions options) {
  auto init = url_pattern::parse_constructor_string(constructor_string);
  if (!init) return std::unexpected(init.error());
  if (!base_url && !init->protocol) {
    return std::unexpected("URL pattern `" + std::string(constructor_string) +
                           "` is relative and no base URL was given");
  }
  if (base_url) init->base_url = std::string(*base_url);
  return create(*init, options);
}

std::expected<UrlPattern, std::string> UrlPattern::create(const UrlPatternInit& init, UrlPatternOptions options) {
  // https://urlpattern.spec.whatwg.org/#url-pattern-create
  auto processed = url_pattern::process_init(init, url_pattern::InitType::Pattern, UrlPatternInit{});
  if (!processed) return std::unexpected(processed.error());
  UrlPatternInit& p = *processed;
  for (auto* component : {&p.protocol, &p.username, &p.password, &p.hostname, &p.port, &p.pathname, &p.search,
                          &p.hash}) {
    if (!*component) *component = "*";
  }
  // A special scheme's default port is written as the empty port.
  if (is_special_scheme(*p.protocol)) {
    if (const auto port = default_port(*p.protocol); port && *p.port == std::to_string(*port)) p.port = "";
  }

  using namespace url_pattern;
  UrlPattern pattern;
  const auto compile = [](Component& out, const std::string& text, EncodingCallback encode,
                          const Options& opts) -> std::expected<void, std::string> {
    auto c = Component::compile(text, encode, opts);
    if (!c) return std::unexpected(c.error());
    out = std::move(*c);
    return {};
  };
  if (auto r = compile(pattern.protocol_, *p.protocol, canonicalize_protocol, default_options()); !r) {
    return std::unexpected(r.error());
  }
  if (auto r = compile(pattern.username_, *p.username, canonicalize_username, default_options()); !r) {
    return std::unexpected(r.error());
  }
  if (auto r = compile(pattern.password_, *p.password, canonicalize_password, default_options()); !r) {
    return std::unexpected(r.error());
  }
  const EncodingCallback hostname_encoding =
      hostname_pattern_is_ipv6(*p.hostname) ? canonicalize_ipv6_hostname : canonicalize_hostname;
  if (auto r = compile(pattern.hostname_, *p.hostname, hostname_encoding, hostname_options()); !r) {
    return std::unexpected(r.error());
  }
  if (auto r = compile(pattern.port_, *p.port, canonicalize_port_without_protocol, default_options()); !r) {
    return std::unexpected(r.error());
  }
  Options compile_options = default_options();
  compile_options.ignore_case = options.ignore_case;
  if (matches_special_scheme(pattern.protocol_)) {
    Options path_options = pathname_options();
    path_options.ignore_case = options.ignore_case;
    if (auto r = compile(pattern.pathname_, *p.pathname, canonicalize_pathname, path_options); !r) {
      return std::unexpected(r.error());
    }
  } else if (auto r = compile(pattern.pathname_, *p.pathname, canonicalize_opaque_pathname, compile_options); !r) {
    return std::unexpected(r.error());
  }
  if (auto r = compile(pattern.search_, *p.search, canonicalize_search, compile_options); !r) {
    return std::unexpected(r.error());
  }
  if (auto r = compile(pattern.hash_, *p.hash, canonicalize_hash, compile_options); !r) {
    return std::unexpected(r.error());
  }
  return pattern;
}

bool UrlPattern::has_regexp_groups() const {
  return protocol_.has_regexp_groups() || username_.has_regexp_groups() || password_.has_regexp_groups() ||
         hostname_.has_regexp_groups() || port_.has_regexp_groups() || pathname_.has_regexp_groups() ||
         search_.has_regexp_groups() || hash_.has_regexp_groups();
}

bool UrlPattern::test_components(const ComponentInputs& in) const {
  // Cheap, decisive components first: a miss usually fails on the host.
  return hostname_.test(in.hostname) && protocol_.test(in.protocol) && port_.test(in.port) &&
         username_.test(in.username) && password_.test(in.password) && pathname_.test(in.pathname) &&
         search_.test(in.search) && hash_.test(in.hash);
}

std::optional<UrlPatternResult> UrlPattern::exec_components(const ComponentInputs& in,
                                                            std::vector<UrlPatternInput> inputs) const {
  auto protocol = protocol_.exec(in.protocol);
  auto username = username_.exec(in.username);
  auto password = password_.exec(in.password);
  auto hostname = hostname_.exec(in.hostname);
  auto port = port_.exec(in.port);
  auto pathname = pathname_.exec(in.pathname);
  auto search = search_.exec(in.search);
  auto hash = hash_.exec(in.hash);
  if (!protocol || !username || !password || !hostname || !port || !pathname || !search || !hash) {
    return std::nullopt;
  }
  UrlPatternResult result;
  result.inputs = std::move(inputs);
  result.protocol = component_result(protocol_, in.protocol, std::move(*protocol));
  result.username = component_result(username_, in.username, std::move(*username));
  result.password = component_result(password_, in.password, std::move(*password));
  result.hostname = component_result(hostname_, in.hostname, std::move(*hostname));
  result.port = component_result(port_, in.port, std::move(*port));
  result.pathname = component_result(pathname_, in.pathname, std::move(*pathname));
  result.search = component_result(search_, in.search, std::move(*search));
  result.hash = component_result(hash_, in.hash, std::move(*hash));
  return result;
}

namespace {

// https://urlpattern.spec.whatwg.org/#url-pattern-match, for a URL record:
// the components as the URL holds them (a default port is already absent).
url_pattern::ComponentInputs url_component_inputs(const Url& url, const PortText& port) {
  return {url.scheme(),
          url.username(),
          url.password(),
          url.has_host() ? std::string_view(url.hostname()) : std::string_view(),
          port.view(),
          url.path_serialized(),
          url.query() ? std::string_view(*url.query()) : std::string_view(),
          url.fragment() ? std::string_view(*url.fragment()) : std::string_view()};
}

}  // namespace

bool UrlPattern::test(const Url& url) const {
  const PortText port = port_text(url);
  return test_components(url_component_inputs(url, port));
}

std::optional<UrlPatternResult> UrlPattern::exec(const Url& url) const {
  const PortText port = port_text(url);
  return exec_components(url_component_inputs(url, port), {url.href()});
}

namespace {

// Parses a URL text against an optional base URL text, as match does.
std::optional<Url> parse_input_url(std::string_view url, std::optional<std::string_view> base) {
  std::optional<Url> base_url;
  if (base) {
    auto parsed_base = Url::parse(*base);
    if (!parsed_base) return std::nullopt;
    base_url = std::move(*parsed_base);
  }
  auto parsed = Url::parse(url, base_url ? &*base_url : nullptr);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

}  // namespace

bool UrlPattern::test(std::string_view url, std::optional<std::string_view> base) const {
  const auto parsed = parse_input_url(url, base);
  return parsed && test(*parsed);
}

std::optional<UrlPatternResult> UrlPattern::exec(std::string_view url, std::optional<std::string_view> base) const {
  const auto parsed = parse_input_url(url, base);
  if (!parsed) return std::nullopt;
  const PortText port = port_text(*parsed);
  std::vector<UrlPatternInput> inputs{std::string(url)};
  if (base) inputs.emplace_back(std::string(*base));
  return exec_components(url_component_inputs(*parsed, port), std::move(inputs));
}

namespace {

std::optional<UrlPatternInit> process_input_init(const UrlPatternInit& input) {
  UrlPatternInit empty{"", "", "", "", "", "", "", "", std::nullopt};
  auto processed = url_pattern::process_init(input, url_pattern::InitType::Url, empty);
  if (!processed) return std::nullopt;
  return std::move(*processed);
}

}  // namespace

bool UrlPattern::test(const UrlPatternInit& input) const {
  const auto p = process_input_init(input);
  if (!p) return false;
  return test_components(ComponentInputs{*p->protocol, *p->username, *p->password, *p->hostname, *p->port,
                                         *p->pathname, *p->search, *p->hash});
}

std::optional<UrlPatternResult> UrlPattern::exec(const UrlPatternInit& input) const {
  const auto p = process_input_init(input);
  if (!p) return std::nullopt;
  return exec_components(ComponentInputs{*p->protocol, *p->username, *p->password, *p->hostname, *p->port,
                                         *p->pathname, *p->search, *p->hash},
                         {input});
}

}  // namespace base

// URL Pattern init processing (https://urlpattern.spec.whatwg.org/#canon-processing-for-init).
#include "base/url_pattern_init.h"

#include "base/url.h"
#include "base/url_pattern_canonicalize.h"
#include "base/url_pattern_parts.h"

namespace base::url_pattern {
namespace {

// https://urlpattern.spec.whatwg.org/#process-a-base-url-string
std::string process_base_url_string(std::string_view input, InitType type) {
  if (type != InitType::Pattern) return std::string(input);
  return escape_pattern_string(input);
}

// https://urlpattern.spec.whatwg.org/#is-an-absolute-pathname
bool is_absolute_pathname(std::string_view input, InitType type) {
  if (input.empty()) return false;
  if (input[0] == '/') return true;
  if (type == InitType::Url) return false;
  if (input.size() < 2) return false;
  return (input[0] == '\\' && input[1] == '/') || (input[0] == '{' && input[1] == '/');
}

using Result = std::expected<std::string, std::string>;

Result process_protocol(std::string_view value, InitType type) {
  if (!value.empty() && value.back() == ':') value.remove_suffix(1);
  if (type == InitType::Pattern) return std::string(value);
  return canonicalize_protocol(value);
}

Result process_pathname(std::string_view value, std::string_view protocol, InitType type) {
  if (type == InitType::Pattern) return std::string(value);
  if (protocol.empty() || is_special_scheme(protocol)) return canonicalize_pathname(value);
  return canonicalize_opaque_pathname(value);
}

Result process_search(std::string_view value, InitType type) {
  if (!value.empty() && value.front() == '?') value.remove_prefix(1);
  if (type == InitType::Pattern) return std::string(value);
  return canonicalize_search(value);
}

Result process_hash(std::string_view value, InitType type) {
  if (!value.empty() && value.front() == '#') value.remove_prefix(1);
  if (type == InitType::Pattern) return std::string(value);
  return canonicalize_hash(value);
}

// Sets `out` from a processing step, or passes its failure on.
#define MIRVA_TRY_SET(out, expr)                       \
  do {                                                 \
    auto mirva_result_ = (expr);                       \
    if (!mirva_result_) return std::unexpected(mirva_result_.error()); \
    (out) = std::move(*mirva_result_);                 \
  } while (false)

}  // namespace

std::expected<UrlPatternInit, std::string> process_init(const UrlPatternInit& init, InitType type,
                                                        const UrlPatternInit& defaults) {
  // 1-9. Start from the given component values.
  UrlPatternInit result = defaults;
  result.base_url.reset();

  // 10-11. Inherit the components that `init` does not make more specific
  // from the base URL. Username and password are inherited only for URLs.
  std::optional<Url> base_url;
  if (init.base_url) {
    auto parsed = Url::parse(*init.base_url);
    if (!parsed) return std::unexpected("invalid base URL `" + *init.base_url + "`: " + parsed.error());
    base_url = std::move(*parsed);
    const Url& base = *base_url;
    if (!init.protocol) result.protocol = process_base_url_string(base.scheme(), type);
    if (type != InitType::Pattern && !init.protocol && !init.hostname && !init.port && !init.username) {
      result.username = process_base_url_string(base.username(), type);
    }
    if (type != InitType::Pattern && !init.protocol && !init.hostname && !init.port && !init.username &&
        !init.password) {
      result.password = process_base_url_string(base.password(), type);
    }
    if (!init.protocol && !init.hostname) {
      result.hostname = process_base_url_string(base.has_host() ? base.hostname() : std::string(), type);
    }
    if (!init.protocol && !init.hostname && !init.port) {
      const auto port = base.port_number();
      result.port = port ? std::to_string(*port) : std::string();
    }
    if (!init.protocol && !init.hostname && !init.port && !init.pathname) {
      result.pathname = process_base_url_string(base.path_serialized(), type);
    }
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search) {
      result.search = process_base_url_string(base.query().value_or(std::string()), type);
    }
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search && !init.hash) {
      result.hash = process_base_url_string(base.fragment().value_or(std::string()), type);
    }
  }

  // 12-19. Process each component that `init` gives.
  if (init.protocol) MIRVA_TRY_SET(result.protocol, process_protocol(*init.protocol, type));
  if (init.username) {
    if (type == InitType::Pattern) result.username = *init.username;
    else MIRVA_TRY_SET(result.username, canonicalize_username(*init.username));
  }
  if (init.password) {
    if (type == InitType::Pattern) result.password = *init.password;
    else MIRVA_TRY_SET(result.password, canonicalize_password(*init.password));
  }
  if (init.hostname) {
    if (type == InitType::Pattern) result.hostname = *init.hostname;
    else MIRVA_TRY_SET(result.hostname, canonicalize_hostname(*init.hostname));
  }
  if (init.port) {
    if (type == InitType::Pattern) result.port = *init.port;
    else MIRVA_TRY_SET(result.port, canonicalize_port(*init.port, result.protocol.value_or(std::string())));
  }
  if (init.pathname) {
    result.pathname = *init.pathname;
    // A relative pathname resolves against the base URL's hierarchical path.
    if (base_url && !base_url->has_opaque_path() && !is_absolute_pathname(*result.pathname, type)) {
      const std::string base_path = process_base_url_string(base_url->path_serialized(), type);
      const std::size_t slash = base_path.rfind('/');
      if (slash != std::string::npos) result.pathname = base_path.substr(0, slash + 1) + *result.pathname;
    }
    MIRVA_TRY_SET(result.pathname, process_pathname(*result.pathname, result.protocol.value_or(std::string()), type));
  }
  if (init.search) MIRVA_TRY_SET(result.search, process_search(*init.search, type));
  if (init.hash) MIRVA_TRY_SET(result.hash, process_hash(*init.hash, type));
  return result;
}

#undef MIRVA_TRY_SET

}  // namespace base::url_pattern

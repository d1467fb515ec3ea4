// application/x-www-form-urlencoded parsing and serializing, and appending a pair to a query.
#include "base/form_urlencoded.h"

#include "base/percent_encoding.h"
#include "base/utf8.h"

namespace base::form_urlencoded {
namespace {

std::string decode(std::string_view text) {
  std::string plus_as_space(text);
  for (char& c : plus_as_space)
    if (c == '+') c = ' ';
  return utf8_lossy(percent_decode(plus_as_space));
}

}  // namespace

// https://url.spec.whatwg.org/#concept-urlencoded-parser
Pairs parse(std::string_view input) {
  Pairs pairs;
  size_t start = 0;
  while (start <= input.size()) {
    size_t end = input.find('&', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view piece = input.substr(start, end - start);
    if (!piece.empty()) {
      const size_t equals = piece.find('=');
      if (equals == std::string_view::npos)
        pairs.emplace_back(decode(piece), std::string());
      else
        pairs.emplace_back(decode(piece.substr(0, equals)), decode(piece.substr(equals + 1)));
    }
    start = end + 1;
  }
  return pairs;
}

// https://url.spec.whatwg.org/#concept-urlencoded-serializer
std::string serialize(const Pairs& pairs) {
  std::string out;
  bool first = true;
  for (const auto& [name, value] : pairs) {
    if (!first) out.push_back('&');
    first = false;
    utf8_percent_encode_append(out, name, PercentEncodeSet::FormUrlencoded, SpaceAsPlus::Yes);
    out.push_back('=');
    utf8_percent_encode_append(out, value, PercentEncodeSet::FormUrlencoded, SpaceAsPlus::Yes);
  }
  return out;
}

// Reaches the query of a URL record, which only the parser and this module write directly.
class QueryAppender {
 public:
  static void append(Url& url, std::string_view key, std::string_view value) {
    std::string& query = url.query_ ? *url.query_ : url.query_.emplace();
    if (!query.empty()) query.push_back('&');
    utf8_percent_encode_append(query, key, PercentEncodeSet::FormUrlencoded, SpaceAsPlus::Yes);
    query.push_back('=');
    utf8_percent_encode_append(query, value, PercentEncodeSet::FormUrlencoded, SpaceAsPlus::Yes);
  }
};

void append_query_pair(Url& url, std::string_view key, std::string_view value) {
  QueryAppender::append(url, key, value);
}

}  // namespace base::form_urlencoded

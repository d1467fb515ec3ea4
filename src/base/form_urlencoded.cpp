// application/x-www-form-urlencoded parsing and serializing, and appending a pair to a query.
#include "base/form_urlencoded.h"

#include "base/percent_encoding.h"

namespace base::form_urlencoded {
namespace {

// UTF-8 decode without BOM: each maximal invalid subsequence becomes U+FFFD.
std::string replace_invalid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  size_t i = 0;
  while (i < bytes.size()) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    if (b0 < 0x80) {
      out.push_back(static_cast<char>(b0));
      ++i;
      continue;
    }
    size_t needed = 0;
    unsigned char lower = 0x80, upper = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      needed = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      needed = 2;
      if (b0 == 0xE0) lower = 0xA0;
      if (b0 == 0xED) upper = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      needed = 3;
      if (b0 == 0xF0) lower = 0x90;
      if (b0 == 0xF4) upper = 0x8F;
    } else {
      out.append(kReplacement);
      ++i;
      continue;
    }
    size_t j = 1;
    for (; j <= needed && i + j < bytes.size(); ++j) {
      const auto b = static_cast<unsigned char>(bytes[i + j]);
      if (b < lower || b > upper) break;
      lower = 0x80;
      upper = 0xBF;
    }
    if (j == needed + 1) {
      out.append(bytes.substr(i, needed + 1));
    } else {
      out.append(kReplacement);
    }
    i += j;  // an invalid sequence ends before the byte that broke it
  }
  return out;
}

std::string decode(std::string_view text) {
  std::string plus_as_space(text);
  for (char& c : plus_as_space)
    if (c == '+') c = ' ';
  return replace_invalid_utf8(percent_decode(plus_as_space));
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

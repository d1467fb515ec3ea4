// Percent-encode sets, UTF-8 percent-encoding and percent-decoding of the WHATWG URL Standard.
//
// https://url.spec.whatwg.org/#percent-encoded-bytes
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace base {

enum class PercentEncodeSet {
  C0Control,
  Fragment,
  Query,
  SpecialQuery,
  Path,
  Userinfo,
  Component,
  FormUrlencoded,  // application/x-www-form-urlencoded
};

enum class SpaceAsPlus { No, Yes };

namespace percent_encode_tables {

// One bit per set for each byte.
constexpr uint8_t bit(PercentEncodeSet set) { return static_cast<uint8_t>(1u << static_cast<unsigned>(set)); }

constexpr std::array<uint8_t, 256> build_sets() {
  std::array<uint8_t, 256> table{};
  auto add = [&table](PercentEncodeSet set, auto predicate) {
    for (unsigned c = 0; c < 256; ++c)
      if (predicate(c)) table[c] |= bit(set);
  };
  // https://url.spec.whatwg.org/#c0-control-percent-encode-set
  auto c0 = [](unsigned c) { return c < 0x20 || c > 0x7E; };
  auto fragment = [c0](unsigned c) { return c0(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`'; };
  auto query = [c0](unsigned c) { return c0(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>'; };
  auto special_query = [query](unsigned c) { return query(c) || c == '\''; };
  auto path = [query](unsigned c) { return query(c) || c == '?' || c == '^' || c == '`' || c == '{' || c == '}'; };
  auto userinfo = [path](unsigned c) {
    return path(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || (c >= '[' && c <= ']') ||
           c == '|';
  };
  auto component = [userinfo](unsigned c) { return userinfo(c) || (c >= '$' && c <= '&') || c == '+' || c == ','; };
  auto form = [component](unsigned c) {
    return component(c) || c == '!' || (c >= '\'' && c <= ')') || c == '~';
  };
  add(PercentEncodeSet::C0Control, c0);
  add(PercentEncodeSet::Fragment, fragment);
  add(PercentEncodeSet::Query, query);
  add(PercentEncodeSet::SpecialQuery, special_query);
  add(PercentEncodeSet::Path, path);
  add(PercentEncodeSet::Userinfo, userinfo);
  add(PercentEncodeSet::Component, component);
  add(PercentEncodeSet::FormUrlencoded, form);
  return table;
}

inline constexpr std::array<uint8_t, 256> kSets = build_sets();

}  // namespace percent_encode_tables

// Whether `byte` is in `set`. Every byte above 0x7E is in every set.
constexpr bool in_percent_encode_set(unsigned char byte, PercentEncodeSet set) {
  return (percent_encode_tables::kSets[byte] & percent_encode_tables::bit(set)) != 0;
}

// Appends `input` (UTF-8) to `out`, each byte in `set` written as "%XX" with upper-case hex.
void utf8_percent_encode_append(std::string& out, std::string_view input, PercentEncodeSet set,
                                SpaceAsPlus space_as_plus = SpaceAsPlus::No);
std::string utf8_percent_encode(std::string_view input, PercentEncodeSet set,
                                SpaceAsPlus space_as_plus = SpaceAsPlus::No);

// Replaces each "%XX" (two hex digits) with its byte; anything else is kept as it is.
std::string percent_decode(std::string_view input);

}  // namespace base

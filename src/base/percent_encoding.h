// Percent-encode sets, UTF-8 percent-encoding and percent-decoding of the WHATWG URL Standard.
//
// https://url.spec.whatwg.org/#percent-encoded-bytes
#pragma once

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

// Whether `byte` is in `set`. Every byte above 0x7E is in every set.
bool in_percent_encode_set(unsigned char byte, PercentEncodeSet set);

// Appends `input` (UTF-8) to `out`, each byte in `set` written as "%XX" with upper-case hex.
void utf8_percent_encode_append(std::string& out, std::string_view input, PercentEncodeSet set,
                                SpaceAsPlus space_as_plus = SpaceAsPlus::No);
std::string utf8_percent_encode(std::string_view input, PercentEncodeSet set,
                                SpaceAsPlus space_as_plus = SpaceAsPlus::No);

// Replaces each "%XX" (two hex digits) with its byte; anything else is kept as it is.
std::string percent_decode(std::string_view input);

}  // namespace base

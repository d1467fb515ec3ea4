// Domain to ASCII as the WHATWG URL host parser needs it: UTS #46 processing.
//
// https://url.spec.whatwg.org/#concept-domain-to-ascii
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace base {

// Maps, normalizes, validates and punycode-encodes `domain` (UTF-8, already percent-decoded) as
// UTS #46 ToASCII does with CheckHyphens, UseSTD3ASCIIRules, Transitional_Processing and
// VerifyDnsLength off, CheckBidi and CheckJoiners on. An ASCII domain is only lower-cased.
// Fails with "invalid international domain name".
std::expected<std::string, std::string> domain_to_ascii(std::string_view domain);

}  // namespace base

// Domain to ASCII (UTS #46 processing through libidn2) as the WHATWG URL host parser needs it.
//
// https://url.spec.whatwg.org/#concept-domain-to-ascii
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace base {

// Maps, normalizes and punycode-encodes `domain` (UTF-8, already percent-decoded), with
// CheckHyphens, UseSTD3ASCIIRules, Transitional and VerifyDnsLength off, CheckBidi and
// CheckJoiners on. Fails with "invalid international domain name".
std::expected<std::string, std::string> domain_to_ascii(std::string_view domain);

}  // namespace base

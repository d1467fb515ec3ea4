// Minisign verification of an update package, bound to the announced version.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace update {

enum class SignedVersion { Optional, Required };

// Verifies the package against the base64 texts of a minisign public-key
// file and signature file, then checks that a "version:" field of the
// trusted comment names the announced version. Returns the failure's text.
std::expected<void, std::string> verify_package_signature(std::span<const std::uint8_t> package, std::string_view pubkey,
                                                          std::string_view signature, std::string_view version,
                                                          SignedVersion signed_version);

inline std::expected<void, std::string> verify_package_signature(std::span<const std::uint8_t> package,
                                                                 std::string_view pubkey, std::string_view signature,
                                                                 std::string_view version) {
  return verify_package_signature(package, pubkey, signature, version, SignedVersion::Optional);
}

}  // namespace update

// The minisign public-key and signature file formats.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace update {

inline constexpr std::string_view kInvalidMinisignEncoding = "Invalid encoding in minisign data";
inline constexpr std::string_view kUnsupportedAlgorithm = "This signature algorithm is not supported by this implementation";

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

enum class SignatureAlgorithm {
  Plain,      // "Ed": the package bytes themselves were signed
  PreHashed,  // "ED": their BLAKE2b-512 digest was signed
};

struct MinisignSignature {
  SignatureAlgorithm algorithm = SignatureAlgorithm::PreHashed;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// Parse the decoded file texts (lines split at line feeds, a carriage
// return before a line feed dropped).
std::expected<MinisignPublicKey, std::string> parse_public_key_file(std::string_view text);
std::expected<MinisignSignature, std::string> parse_signature_file(std::string_view text);

}  // namespace update

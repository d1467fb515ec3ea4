// Parsing of minisign public-key and signature files
// (https://jedisct1.github.io/minisign/, "Public key format" and
// "Signature format").
#include "update/minisign.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "update/base64.h"

namespace update {
namespace {

constexpr std::string_view kTrustedCommentPrefix = "trusted comment: ";

// Splits at line feeds and drops a carriage return at the end of each line.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

// The base64 of one line, decoded to exactly `size` bytes.
std::optional<std::vector<std::uint8_t>> decode_line(std::string_view line, std::size_t size) {
  auto bytes = decode_base64(line);
  if (!bytes || bytes->size() != size) return std::nullopt;
  return std::move(*bytes);
}

std::unexpected<std::string> invalid_encoding() { return std::unexpected(std::string(kInvalidMinisignEncoding)); }

}  // namespace

std::expected<MinisignPublicKey, std::string> parse_public_key_file(std::string_view text) {
  // Line 1: untrusted comment; line 2: base64 of "Ed" || key id (8) || key (32).
  const auto lines = split_lines(text);
  if (lines.size() < 2) return invalid_encoding();
  const auto bytes = decode_line(lines[1], 42);
  if (!bytes) return invalid_encoding();
  if ((*bytes)[0] != 'E' || ((*bytes)[1] != 'd' && (*bytes)[1] != 'D')) {
    return std::unexpected(std::string(kUnsupportedAlgorithm));
  }
  MinisignPublicKey key;
  std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
  std::copy_n(bytes->begin() + 10, 32, key.key.begin());
  return key;
}

std::expected<MinisignSignature, std::string> parse_signature_file(std::string_view text) {
  // Line 1: untrusted comment; line 2: base64 of tag (2) || key id (8) ||
  // signature (64); line 3: "trusted comment: " + comment; line 4: base64 of
  // the global signature (64) over signature || comment.
  const auto lines = split_lines(text);
  if (lines.size() < 4) return invalid_encoding();
  const auto sig_bytes = decode_line(lines[1], 74);
  if (!sig_bytes) return invalid_encoding();
  if (!lines[2].starts_with(kTrustedCommentPrefix)) return invalid_encoding();
  const auto global = decode_line(lines[3], 64);
  if (!global) return invalid_encoding();

  MinisignSignature sig;
  const std::uint8_t tag0 = (*sig_bytes)[0];
  const std::uint8_t tag1 = (*sig_bytes)[1];
  if (tag0 == 'E' && tag1 == 'd') {
    sig.algorithm = SignatureAlgorithm::Plain;
  } else if (tag0 == 'E' && tag1 == 'D') {
    sig.algorithm = SignatureAlgorithm::PreHashed;
  } else {
    return std::unexpected(std::string(kUnsupportedAlgorithm));
  }
  std::copy_n(sig_bytes->begin() + 2, 8, sig.key_id.begin());
  std::copy_n(sig_bytes->begin() + 10, 64, sig.signature.begin());
  sig.trusted_comment = std::string(lines[2].substr(kTrustedCommentPrefix.size()));
  std::copy_n(global->begin(), 64, sig.global_signature.begin());
  return sig;
}

}  // namespace update

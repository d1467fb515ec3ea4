// Minisign verification of update packages with libsodium, and the binding of
// the signature's trusted comment to the announced release version.
#include "update/signature.h"

#include <sodium.h>

#include <optional>
#include <vector>

#include "base/semver.h"
#include "update/base64.h"
#include "update/minisign.h"
#include "base/utf8.h"

namespace update {
namespace {

constexpr std::string_view kNotText =
    "The signature could not be decoded as text: it must be the contents of the package's signature file, "
    "given as a string";

// Base64 text to the minisign file text it encodes.
std::expected<std::string, std::string> decode_file_text(std::string_view base64_text) {
  auto bytes = decode_base64(base64_text);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  std::string text(bytes->begin(), bytes->end());
  if (!base::is_valid_utf8(text)) return std::unexpected(std::string(kNotText));
  return text;
}

bool verify_signatures(std::span<const std::uint8_t> package, const MinisignPublicKey& key,
                       const MinisignSignature& sig) {
  bool ok = false;
  if (sig.algorithm == SignatureAlgorithm::PreHashed) {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, digest.size());
    crypto_generichash_update(&state, package.data(), package.size());
    crypto_generichash_final(&state, digest.data(), digest.size());
    ok = crypto_sign_verify_detached(sig.signature.data(), digest.data(), digest.size(), key.key.data()) == 0;
  } else {
    ok = crypto_sign_verify_detached(sig.signature.data(), package.data(), package.size(), key.key.data()) == 0;
  }
  if (!ok) return false;

  std::vector<std::uint8_t> global_message(sig.signature.begin(), sig.signature.end());
  global_message.insert(global_message.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
  return crypto_sign_verify_detached(sig.global_signature.data(), global_message.data(), global_message.size(),
                                     key.key.data()) == 0;
}

// The rest of the first TAB-separated field that begins with "version:".
std::optional<std::string_view> signed_version_of(std::string_view trusted_comment) {
  constexpr std::string_view kPrefix = "version:";
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = trusted_comment.find('\t', start);
    const std::string_view field =
        trusted_comment.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
    if (field.starts_with(kPrefix)) return field.substr(kPrefix.size());
    if (tab == std::string_view::npos) return std::nullopt;
    start = tab + 1;
  }
}

bool versions_match(std::string_view signed_version, std::string_view announced) {
  auto a = base::SemVer::parse(base::strip_leading_v(signed_version));
  auto b = base::SemVer::parse(base::strip_leading_v(announced));
  if (a && b) return *a == *b;
  return signed_version == announced;
}

}  // namespace

std::expected<void, std::string> verify_package_signature(std::span<const std::uint8_t> package, std::string_view pubkey,
                                                          std::string_view signature, std::string_view version,
                                                          SignedVersion signed_version) {
  if (sodium_init() < 0) return std::unexpected(std::string("The signature verification failed"));

  auto key_text = decode_file_text(pubkey);
  if (!key_text) return std::unexpected(std::move(key_text.error()));
  auto key = parse_public_key_file(*key_text);
  if (!key) return std::unexpected(std::move(key.error()));

  auto sig_text = decode_file_text(signature);
  if (!sig_text) return std::unexpected(std::move(sig_text.error()));
  auto sig = parse_signature_file(*sig_text);
  if (!sig) return std::unexpected(std::move(sig.error()));

  if (sig->key_id != key->key_id) {
    return std::unexpected(std::string("The signature was created with a different key than the one provided"));
  }
  if (!verify_signatures(package, *key, *sig)) return std::unexpected(std::string("The signature verification failed"));

  const auto bound = signed_version_of(sig->trusted_comment);
  if (!bound) {
    if (signed_version == SignedVersion::Required) {
      return std::unexpected(std::string(
          "The update signature does not specify the version it was signed for, which `requireSignedVersion` "
          "requires. Re-sign and re-publish this release, or disable `requireSignedVersion`."));
    }
    return {};
  }
  if (!versions_match(*bound, version)) {
    return std::unexpected("The update was signed for version " + std::string(*bound) +
                           " but the update endpoint announced version " + std::string(version) +
                           ". The endpoint response may have been tampered with to force installing a different "
                           "release.");
  }
  return {};
}

}  // namespace update

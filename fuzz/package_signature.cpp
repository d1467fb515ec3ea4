// libFuzzer target: verify_package_signature on a correctly signed package
// in which the input changes one part: the package, the key (its bytes, id
// or algorithm tag), the signature (its bytes, key id or algorithm), the
// trusted comment, the global signature, or the announced version. Untouched, it passes; every change to a signed part
// fails; a changed announced version passes exactly when it still names the
// signed version.
#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/semver.h"
#include "update/signature.h"

namespace {

std::string encode(std::string_view bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();
  return out;
}

std::string bytes_of(const unsigned char* data, std::size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }

struct Signer {
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};
  Signer() {
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(pk.data(), sk.data());
  }
  std::string sign(std::string_view message) const {
    std::array<unsigned char, crypto_sign_BYTES> sig{};
    crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         sk.data());
    return bytes_of(sig.data(), sig.size());
  }
};

// The parts of a key file and a signature file, as written.
struct Parts {
  std::string package;
  std::string key_algorithm = "Ed";
  std::string key_id = "01234567";
  std::string key;
  std::string algorithm;  // "Ed" or "ED"
  std::string signature_key_id = "01234567";
  std::string signature;
  std::string trusted_comment;
  std::string global_signature;
  std::string announced = "1.2.3";
};

Parts signed_parts(const Signer& signer, bool prehashed, std::string package) {
  Parts p;
  p.package = std::move(package);
  p.key = bytes_of(signer.pk.data(), signer.pk.size());
  p.algorithm = prehashed ? "ED" : "Ed";
  std::string message = p.package;
  if (prehashed) {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(p.package.data()),
                       p.package.size(), nullptr, 0);
    message = bytes_of(digest.data(), digest.size());
  }
  p.signature = signer.sign(message);
  p.trusted_comment = "timestamp:1700000000\tfile:pkg.zip\tversion:1.2.3";
  p.global_signature = signer.sign(p.signature + p.trusted_comment);
  return p;
}

bool verifies(const Parts& p, update::SignedVersion mode) {
  const std::string key_file =
      encode("untrusted comment: minisign public key\n" + encode(p.key_algorithm + p.key_id + p.key) + "\n");
  const std::string signature_file = encode("untrusted comment: signature\n" +
                                            encode(p.algorithm + p.signature_key_id + p.signature) + "\n" +
                                            "trusted comment: " + p.trusted_comment + "\n" +
                                            encode(p.global_signature) + "\n");
  const auto* package = reinterpret_cast<const std::uint8_t*>(p.package.data());
  return update::verify_package_signature(std::span(package, p.package.size()), key_file, signature_file, p.announced,
                                          mode)
      .has_value();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Signer signer;
  if (size < 2) return 0;
  const bool prehashed = (data[0] & 0x80) != 0;
  const unsigned field = data[0] & 0x0F;
  // The rest: a position, then a mask for each byte from there on.
  const std::size_t at = data[1];
  const std::vector<std::uint8_t> masks(data + 2, data + size);

  Parts parts = signed_parts(signer, prehashed, "the package \x01\x02\x03 bytes");
  if (!verifies(parts, update::SignedVersion::Required)) std::abort();

  std::string* target = nullptr;
  switch (field) {
    case 0: target = &parts.package; break;
    case 1: target = &parts.key_algorithm; break;
    case 2: target = &parts.key_id; break;
    case 3: target = &parts.key; break;
    case 4: target = &parts.algorithm; break;
    case 5: target = &parts.signature_key_id; break;
    case 6: target = &parts.signature; break;
    case 7: target = &parts.trusted_comment; break;
    case 8: target = &parts.global_signature; break;
    case 9: target = &parts.announced; break;
    default: return 0;
  }
  bool changed = false;
  for (std::size_t i = 0; i < masks.size() && at + i < target->size(); ++i) {
    (*target)[at + i] = static_cast<char>((*target)[at + i] ^ masks[i]);
    changed = changed || masks[i] != 0;
  }
  const bool passes = verifies(parts, update::SignedVersion::Optional);
  if (!changed) {
    if (!passes) std::abort();
  } else if (field == 1) {
    // The key's algorithm tag is not signed; both spellings name Ed25519.
    if (passes != (parts.key_algorithm == "Ed" || parts.key_algorithm == "ED")) std::abort();
  } else if (field == 9) {
    auto announced = base::SemVer::parse(base::strip_leading_v(parts.announced));
    const bool names_it = announced && *announced == *base::SemVer::parse("1.2.3");
    if (passes != names_it) std::abort();
  } else if (passes) {
    std::abort();
  }
  return 0;
}

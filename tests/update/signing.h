// Minisign key pairs and signatures made with libsodium for the pass and
// install tests (the signature tests use the minisign tool itself).
#pragma once

#include <sodium.h>

#include <array>
#include <string>

#include "test_support.h"

namespace update::testing {

class TestSigner {
 public:
  TestSigner() {
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(pk_.data(), sk_.data());
    randombytes_buf(key_id_.data(), key_id_.size());
  }

  // Base64 of the public-key file.
  std::string pubkey() const {
    std::string raw = "Ed" + std::string(key_id_.begin(), key_id_.end()) + std::string(pk_.begin(), pk_.end());
    return encode_base64("untrusted comment: test key\n" + encode_base64(raw) + "\n");
  }

  // Base64 of a pre-hashed signature file of `package` bound to `version`.
  std::string sign(std::string_view package, std::string_view version) const {
    std::array<unsigned char, 64> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(package.data()),
                       package.size(), nullptr, 0);
    return sign_digest(digest, version);
  }

  // The same from the package's BLAKE2b-512 digest.
  std::string sign_digest(const std::array<unsigned char, 64>& digest, std::string_view version) const {
    std::array<unsigned char, 64> sig{};
    crypto_sign_detached(sig.data(), nullptr, digest.data(), digest.size(), sk_.data());
    const std::string comment = "timestamp:1700000000\tfile:pkg\tversion:" + std::string(version);
    std::string global_msg = std::string(sig.begin(), sig.end()) + comment;
    std::array<unsigned char, 64> global{};
    crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const unsigned char*>(global_msg.data()),
                         global_msg.size(), sk_.data());
    const std::string line2 = "ED" + std::string(key_id_.begin(), key_id_.end()) + std::string(sig.begin(), sig.end());
    return encode_base64("untrusted comment: sig\n" + encode_base64(line2) + "\ntrusted comment: " + comment + "\n" +
                         encode_base64(std::string(global.begin(), global.end())) + "\n");
  }

 private:
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk_{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk_{};
  std::array<unsigned char, 8> key_id_{};
};

}  // namespace update::testing

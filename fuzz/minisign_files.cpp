// libFuzzer target: base64 (against libsodium's encoder), the minisign
// public-key and signature file texts, and verification of such texts.
#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "update/base64.h"
#include "update/minisign.h"
#include "update/signature.h"

namespace {

std::string encode(std::string_view bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // Only canonical base64 decodes, so a decoding encodes back to the input;
  // and the encoding of any bytes decodes back to them.
  if (auto decoded = update::decode_base64(input)) {
    if (encode(std::string_view(reinterpret_cast<const char*>(decoded->data()), decoded->size())) != input) std::abort();
  }
  const std::string encoded = encode(input);
  auto again = update::decode_base64(encoded);
  if (!again || std::string_view(reinterpret_cast<const char*>(again->data()), again->size()) != input) std::abort();

  (void)update::parse_public_key_file(input);
  if (auto signature = update::parse_signature_file(input)) {
    // The trusted comment is one line.
    if (signature->trusted_comment.find('\n') != std::string::npos) std::abort();
  }

  // The input as the signature file, and as the key file, of a package.
  static const std::string key_text = encode(
      "untrusted comment: k\n" + encode("Ed" + std::string(8, 'i') + std::string(32, 'k')) + "\n");
  const std::uint8_t package[] = {'p'};
  if (update::verify_package_signature(package, key_text, encoded, "1.0.0")) std::abort();
  if (update::verify_package_signature(package, encoded, encoded, "1.0.0")) std::abort();
  return 0;
}

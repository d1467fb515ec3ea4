// libFuzzer target: the hand-over message's decoding (tag from the first
// byte) and its round trip through the encoding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "base/utf8.h"
#include "skiff/plugins/single_instance/hand_over_data.h"

namespace si = skiff::plugins::single_instance;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint32_t tags[] = {si::SECOND_INSTANCE_DATA, si::SECOND_INSTANCE_DATA_LEGACY, 0, si::kReceiverAnswer};
  const std::uint32_t tag = tags[data[0] % 4];
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());

  auto decoded = si::decode_hand_over(tag, bytes);
  if (tag != si::SECOND_INSTANCE_DATA && tag != si::SECOND_INSTANCE_DATA_LEGACY) {
    if (decoded) std::abort();
    return 0;
  }
  if (!decoded) std::abort();
  for (const auto& piece : decoded->args) {
    if (!base::is_valid_utf8(piece)) std::abort();
  }
  // What is decoded encodes to a message that decodes to the same, and a
  // message of valid UTF-8 in the current form is its own encoding.
  const auto encoded = si::encode_hand_over(decoded->cwd, decoded->args);
  if (si::decode_hand_over(si::SECOND_INSTANCE_DATA, encoded) != decoded) std::abort();
  if (tag == si::SECOND_INSTANCE_DATA && base::is_valid_utf8(text) &&
      !std::equal(encoded.begin(), encoded.end(), bytes.begin(), bytes.end())) {
    std::abort();
  }
  return 0;
}

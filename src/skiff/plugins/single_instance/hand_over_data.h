// The bytes of the hand-over message: a later start's working directory and
// arguments, and their decoding in the first instance.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"

namespace skiff::plugins::single_instance {

inline constexpr std::uint32_t SECOND_INSTANCE_DATA = 1543;
inline constexpr std::uint32_t SECOND_INSTANCE_DATA_LEGACY = 1542;
// The answer of the receiver to every message.
inline constexpr std::uint32_t kReceiverAnswer = 1;

struct HandOver {
  std::string cwd;
  std::vector<std::string> args;
  friend bool operator==(const HandOver&, const HandOver&) = default;
};

// The working directory, then a NUL and each argument; UTF-8 (invalid
// sequences replaced by U+FFFD), no terminator.
std::vector<std::uint8_t> encode_hand_over(std::string_view cwd, std::span<const std::string> args);

// Decodes a message of either form; std::nullopt for any other tag.
std::optional<HandOver> decode_hand_over(std::uint32_t dw_data, std::span<const std::uint8_t> data);

// UTF-8 decoding with U+FFFD for each maximal invalid subsequence.
using base::utf8_lossy;

// The three channel names formed from the application identifier.
struct ChannelNames {
  std::string mutex;   // identifier + "-sim"
  std::string klass;   // identifier + "-sic"
  std::string window;  // identifier + "-siw"
};
ChannelNames channel_names(std::string_view identifier);

}  // namespace skiff::plugins::single_instance

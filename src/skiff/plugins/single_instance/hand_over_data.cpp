// Encoding and decoding of the hand-over message's bytes.
#include "skiff/plugins/single_instance/hand_over_data.h"

namespace skiff::plugins::single_instance {
namespace {

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      pieces.emplace_back(text.substr(start));
      return pieces;
    }
    pieces.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
}

HandOver from_pieces(std::vector<std::string> pieces) {
  HandOver result;
  result.cwd = std::move(pieces.front());
  result.args.assign(std::make_move_iterator(pieces.begin() + 1), std::make_move_iterator(pieces.end()));
  return result;
}

}  // namespace


std::vector<std::uint8_t> encode_hand_over(std::string_view cwd, std::span<const std::string> args) {
  std::string text = utf8_lossy(cwd);
  for (const std::string& arg : args) {
    text.push_back('\0');
    text += utf8_lossy(arg);
  }
  return {text.begin(), text.end()};
}

std::optional<HandOver> decode_hand_over(std::uint32_t dw_data, std::span<const std::uint8_t> data) {
  const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
  if (dw_data == SECOND_INSTANCE_DATA) {
    return from_pieces(split(utf8_lossy(bytes), '\0'));
  }
  if (dw_data == SECOND_INSTANCE_DATA_LEGACY) {
    return from_pieces(split(utf8_lossy(bytes.substr(0, bytes.find('\0'))), '|'));
  }
  return std::nullopt;
}

ChannelNames channel_names(std::string_view identifier) {
  const std::string id(identifier);
  return {id + "-sim", id + "-sic", id + "-siw"};
}

}  // namespace skiff::plugins::single_instance

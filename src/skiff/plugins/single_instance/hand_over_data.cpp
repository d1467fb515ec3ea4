// Encoding and decoding of the hand-over message's bytes.
#include "skiff/plugins/single_instance/hand_over_data.h"

namespace skiff::plugins::single_instance {
namespace {

void append_code_point(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

constexpr char32_t kReplacement = 0xFFFD;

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

// The WHATWG Encoding Standard's UTF-8 decoder with replacement
// (https://encoding.spec.whatwg.org/#utf-8-decoder).
std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  char32_t code_point = 0;
  int bytes_needed = 0;
  int bytes_seen = 0;
  unsigned lower = 0x80;
  unsigned upper = 0xBF;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned byte = static_cast<unsigned char>(bytes[i]);
    if (bytes_needed == 0) {
      if (byte <= 0x7F) {
        out.push_back(static_cast<char>(byte));
      } else if (byte >= 0xC2 && byte <= 0xDF) {
        bytes_needed = 1;
        code_point = byte & 0x1F;
      } else if (byte >= 0xE0 && byte <= 0xEF) {
        if (byte == 0xE0) lower = 0xA0;
        if (byte == 0xED) upper = 0x9F;
        bytes_needed = 2;
        code_point = byte & 0xF;
      } else if (byte >= 0xF0 && byte <= 0xF4) {
        if (byte == 0xF0) lower = 0x90;
        if (byte == 0xF4) upper = 0x8F;
        bytes_needed = 3;
        code_point = byte & 0x7;
      } else {
        append_code_point(out, kReplacement);
      }
      continue;
    }
    if (byte < lower || byte > upper) {
      // The sequence ends early: one replacement, then this byte starts over.
      code_point = 0;
      bytes_needed = bytes_seen = 0;
      lower = 0x80;
      upper = 0xBF;
      append_code_point(out, kReplacement);
      --i;
      continue;
    }
    lower = 0x80;
    upper = 0xBF;
    code_point = (code_point << 6) | (byte & 0x3F);
    if (++bytes_seen == bytes_needed) {
      append_code_point(out, code_point);
      code_point = 0;
      bytes_needed = bytes_seen = 0;
    }
  }
  if (bytes_needed != 0) append_code_point(out, kReplacement);
  return out;
}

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

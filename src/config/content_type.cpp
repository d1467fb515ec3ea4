// Fixed tables of leading-byte signatures and file endings.
#include "config/content_type.h"

#include <algorithm>
#include <string>

namespace config {
namespace {

struct Signature {
  std::string_view bytes;  // '?' matches any byte
  std::string_view type;
};

constexpr Signature kSignatures[] = {
    {"\x89PNG\r\n\x1a\n", "image/png"},
    {"\xff\xd8\xff", "image/jpeg"},
    {"GIF87a", "image/gif"},
    {"GIF89a", "image/gif"},
    {"RIFF????WEBP", "image/webp"},
    {std::string_view("\0\0\1\0", 4), "image/vnd.microsoft.icon"},
    {std::string_view("\0asm", 4), "application/wasm"},
    {"wOFF", "font/woff"},
    {"wOF2", "font/woff2"},
};

struct Ending {
  std::string_view ending;  // lower case, without the dot
  std::string_view type;
};

constexpr Ending kEndings[] = {
    {"html", "text/html"},
    {"htm", "text/html"},
    {"css", "text/css"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"webmanifest", "application/manifest+json"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"ico", "image/vnd.microsoft.icon"},
    {"wasm", "application/wasm"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"txt", "text/plain"},
    {"xml", "application/xml"},
};

constexpr std::string_view kUnknown = "application/octet-stream";

bool starts_with_signature(std::span<const std::uint8_t> body, std::string_view signature) {
  if (body.size() < signature.size()) return false;
  return std::equal(signature.begin(), signature.end(), body.begin(), [](char expected, std::uint8_t actual) {
    return expected == '?' || static_cast<std::uint8_t>(expected) == actual;
  });
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view type_of_ending(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return kUnknown;
  const std::string ending = lower_ascii(name.substr(dot + 1));
  for (const Ending& known : kEndings) {
    if (known.ending == ending) return known.type;
  }
  return kUnknown;
}

}  // namespace

std::string_view asset_content_type(std::string_view path, std::span<const std::uint8_t> body) {
  if (!lower_ascii(path).ends_with(".svg")) {
    for (const Signature& signature : kSignatures) {
      if (starts_with_signature(body, signature.bytes)) return signature.type;
    }
  }
  return type_of_ending(path);
}

}  // namespace config

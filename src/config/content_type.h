// The content type of a local-content answer, from the file's leading bytes
// and its name's ending, by fixed tables: the same on every system, with or
// without a shared MIME database.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace config {

// The type the leading bytes show (images, fonts, WebAssembly); for content
// they do not identify (text among it), and for any ".svg" path, the type of
// the path's ending; "application/octet-stream" when neither tells.
std::string_view asset_content_type(std::string_view path, std::span<const std::uint8_t> body);

}  // namespace config

// Replaces a file's content through a temporary file and a rename, so a
// reader never sees half a file.
#pragma once

#include <filesystem>
#include <string_view>

#include "skiff/types.h"

namespace skiff::plugins::window_state {

Result<void> replace_file(const std::filesystem::path& path, std::string_view content);

}  // namespace skiff::plugins::window_state

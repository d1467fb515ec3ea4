// Replaces a file's content through a temporary file and a rename, so a
// reader never sees half a file.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "skiff/types.h"

namespace skiff {

// The new file gets the permission bits `mode`.
Result<void> replace_file(const std::filesystem::path& path, std::string_view content, mode_t mode);

}  // namespace skiff

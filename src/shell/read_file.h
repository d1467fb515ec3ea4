// Reading a whole file, with every failure (missing, no access, a folder) told.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace shell {

// All bytes of the file, or the system's error description.
std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace shell

// The install's work folder as the system makes it.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace update {

enum class NewFolder { Made, Exists };

// Creates the folder at `path`, new (Exists when the name is taken) and
// open to its owner alone; the error is the file system's text.
std::expected<NewFolder, std::string> make_new_private_folder(const std::filesystem::path& path);

// Makes the regular file at `path` runnable by its owner (not through a
// link), where the system has such a permission.
std::expected<void, std::string> make_owner_executable(const std::filesystem::path& path);

}  // namespace update

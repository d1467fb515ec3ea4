// Creating folders, files and links beneath an open folder, one name at a
// time and never through a link, so nothing can land outside it.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "base/unique_fd.h"
#include "update/work_folder.h"

namespace update {

using base::UniqueFd;

// Opens the folder at `path` (not a link) for work beneath it.
std::expected<UniqueFd, std::string> open_folder(const std::filesystem::path& path);

// Opens the folder `names` beneath `root`, creating each missing one with
// mode 0700. Each name is one plain component (no "/", no "." or ".."); a
// component that exists as anything but a folder is an error.
std::expected<UniqueFd, std::string> make_folders_beneath(int root, std::span<const std::string> names);

// Creates the new file `name` in the folder `dir` (never through a link),
// with `mode` whatever the umask. With AT_FDCWD, `name` may be a path.
std::expected<UniqueFd, std::string> create_file_in(int dir, const std::string& name, mode_t mode);

// Writes all bytes to `fd`.
std::expected<void, std::string> write_all(int fd, std::span<const char> bytes);

// Whether `path`, relative to `root`, resolves (following its links) to
// something that exists beneath `root`. Without a kernel that can tell
// (openat2), the answer is no.
bool resolves_beneath(int root, const std::string& path);

}  // namespace update

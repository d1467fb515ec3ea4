// Reading a small file that the program keeps for itself (saved window
// state, resume record): only a regular file is read, and only up to a size
// limit, so a FIFO, a device or a link to one in its place can neither block
// the reader nor feed it without end.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

namespace base {

// Far above any file the program writes for itself (a few hundred bytes per
// window, a page path), and small enough to read at start-up at once.
inline constexpr std::size_t kSmallFileMaxBytes = std::size_t{1} << 20;

enum class SmallFileError {
  Absent,      // no such file
  NotRegular,  // a folder, FIFO, socket or device (also reached through a link)
  Unreadable,  // a regular file the system will not let us read
  TooLarge,    // a regular file of more than the limit
};

// All bytes of the regular file at `path` (a link is followed), never waiting
// for a writer and never reading more than `max_bytes`.
std::expected<std::string, SmallFileError> read_small_file(const std::filesystem::path& path,
                                                           std::size_t max_bytes = kSmallFileMaxBytes);

}  // namespace base

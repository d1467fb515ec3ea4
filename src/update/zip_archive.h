// Writing new files and unpacking ZIP archives into a work folder.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace update {

// Creates the file exclusively (never through a link) with `mode` and
// writes all bytes; the error is the file system's text.
std::expected<void, std::string> write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                                mode_t mode);

// Unpacks a ZIP archive into `folder`, refusing any entry whose path or link
// would lead out of it (absolute paths, drive prefixes, ".." components, a
// NUL, a path through a link, a link whose target resolves outside); the
// archive's Unix file modes are kept, without set-id bits. Each entry is
// streamed to its file; data that does not match the declared size is an
// error. On failure what was written stays in the folder, except the links:
// the folder is never left holding one that might lead out.
std::expected<void, std::string> unpack_zip(std::span<const std::uint8_t> archive, const std::filesystem::path& folder);

}  // namespace update

// Reading ZIP archives with libzip, the same on every system: the archive
// opened over bytes in memory, an entry's data streamed in chunks and held
// to its declared size, and the texts of what goes wrong.
#pragma once

#include <zip.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace update {

struct ZipArchiveDeleter {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipArchiveDeleter>;

struct ZipEntryDeleter {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipEntry = std::unique_ptr<zip_file_t, ZipEntryDeleter>;

// Opens the archive over `bytes`, which must outlive it; consistency
// checked. The error is libzip's text.
std::expected<ZipArchive, std::string> open_zip(std::span<const std::uint8_t> bytes);

std::string zip_entry_outside_text(std::string_view name);
std::string zip_entry_size_text(std::string_view name, zip_uint64_t size);
std::string zip_entry_read_text(std::string_view name, zip_error_t* error);

using ZipChunkWriter = std::function<std::expected<void, std::string>(std::span<const std::uint8_t> chunk)>;

// Streams the data of entry `index` (named `name`, declaring `size` bytes)
// to `write`, through `buffer`; data longer or shorter than declared is an
// error.
std::expected<void, std::string> copy_zip_entry(zip_t* archive, zip_uint64_t index, std::string_view name,
                                                zip_uint64_t size, std::vector<std::uint8_t>& buffer,
                                                const ZipChunkWriter& write);

}  // namespace update

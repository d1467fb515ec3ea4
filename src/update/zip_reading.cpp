// libzip's archive over memory and its entries' data.
#include "update/zip_reading.h"

namespace update {
namespace {

// Frees a source that no archive has taken over: in open_zip it runs only when
// zip_open_from_source fails, since that call takes the source only on success.
struct ZipSourceDeleter {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using ZipSource = std::unique_ptr<zip_source_t, ZipSourceDeleter>;

}  // namespace

std::expected<ZipArchive, std::string> open_zip(std::span<const std::uint8_t> bytes) {
  zip_error_t error;
  zip_error_init(&error);
  ZipSource source(zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error));
  if (!source) {
    // The text is copied out first, because the string belongs to the error that zip_error_fini
    // clears.
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return std::unexpected(std::move(text));
  }
  ZipArchive archive(zip_open_from_source(source.get(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!archive) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return std::unexpected(std::move(text));
  }
  source.release();  // the archive owns the source now
  zip_error_fini(&error);
  return archive;
}

std::string zip_entry_outside_text(std::string_view name) {
  return "the archive entry `" + std::string(name) + "` would be unpacked outside the target folder";
}

std::string zip_entry_size_text(std::string_view name, zip_uint64_t size) {
  return "the archive entry `" + std::string(name) + "` does not hold the " + std::to_string(size) +
         " bytes its header declares";
}

std::string zip_entry_read_text(std::string_view name, zip_error_t* error) {
  return "the archive entry `" + std::string(name) + "` cannot be read: " + zip_error_strerror(error);
}

std::expected<void, std::string> copy_zip_entry(zip_t* archive, zip_uint64_t index, std::string_view name,
                                                zip_uint64_t size, std::vector<std::uint8_t>& buffer,
                                                const ZipChunkWriter& write) {
  ZipEntry file(zip_fopen_index(archive, index, 0));
  if (!file) return std::unexpected(zip_entry_read_text(name, zip_get_error(archive)));
  zip_uint64_t done = 0;
  for (;;) {
    // The buffer must not be empty: a read of 0 bytes counts as the end of the entry.
    const zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
    if (n < 0) return std::unexpected(zip_entry_read_text(name, zip_file_get_error(file.get())));
    if (n == 0) break;
    const auto got = static_cast<zip_uint64_t>(n);
    // Checked before the write, so no byte past the declared size reaches the writer. done never
    // exceeds size, so the subtraction cannot wrap. With size 100000 and a 65536-byte buffer, the
    // first chunk leaves 34464; a second of 34465 is refused, though the first is already written.
    if (got > size - done) return std::unexpected(zip_entry_size_text(name, size));
    if (auto ok = write(std::span(buffer.data(), static_cast<std::size_t>(got))); !ok) return ok;
    done += got;
  }
  // Catches data that ends early; an empty entry passes with both at 0.
  if (done != size) return std::unexpected(zip_entry_size_text(name, size));
  return {};
}

}  // namespace update

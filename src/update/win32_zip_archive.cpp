// ZIP unpacking on Windows with libzip: every entry is made beneath the work
// folder through WorkFolder, which refuses any name Windows would read as
// something else. Links are not made: an archive entry that is a link is
// refused.
#include <windows.h>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "update/win32_folder_beneath.h"
#include "update/zip_archive.h"
#include "update/zip_reading.h"

namespace update {
namespace {

namespace fs = std::filesystem;

// Bytes read from an entry at a time.
constexpr std::size_t kChunkSize = 64 * 1024;

// The kinds of a Unix mode that an archive made on Unix records.
constexpr zip_uint32_t kTypeMask = 0170000;
constexpr zip_uint32_t kFolderType = 0040000;
constexpr zip_uint32_t kLinkType = 0120000;
// The folder attribute of an archive made on Windows.
constexpr zip_uint32_t kDosFolder = 0x10;

// An entry's path components, split at "/" and "\" with empty ones and "."
// left out; nothing when the path is absolute, has a drive prefix or a NUL.
// Each component is checked by WorkFolder as it is made.
std::optional<std::vector<std::string>> components(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.front() == '\\') return std::nullopt;
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = path.find_first_of("/\\", start);
    const std::string_view step = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (step == "..") return std::nullopt;
    if (!step.empty() && step != ".") parts.emplace_back(step);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (parts.empty()) return std::nullopt;
  for (const auto& part : parts) {
    if (!is_plain_windows_name(part)) return std::nullopt;
  }
  return parts;
}

struct PlannedEntry {
  zip_uint64_t index;
  std::string name;
  std::vector<std::string> parts;
  bool folder;
  zip_uint64_t size;
};

// Every entry's path and kind, each refused before anything is written.
std::expected<std::vector<PlannedEntry>, std::string> plan_entries(zip_t* archive) {
  std::vector<PlannedEntry> entries;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, index, 0, &st) != 0) return std::unexpected(std::string(zip_strerror(archive)));
    const std::string_view name = st.name ? st.name : "";
    auto parts = components(name);
    if (!parts) return std::unexpected(zip_entry_outside_text(name));
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes);
    const zip_uint32_t unix_type = opsys == ZIP_OPSYS_UNIX ? (attributes >> 16) & kTypeMask : 0;
    if (unix_type == kLinkType) {
      return std::unexpected("the archive entry `" + std::string(name) + "` is a link, which is not unpacked here");
    }
    const bool folder = name.back() == '/' || name.back() == '\\' || unix_type == kFolderType ||
                        (opsys == ZIP_OPSYS_DOS && (attributes & kDosFolder) != 0);
    const zip_uint64_t size = (st.valid & ZIP_STAT_SIZE) != 0 ? st.size : 0;
    entries.push_back({index, std::string(name), std::move(*parts), folder, size});
  }
  return entries;
}

std::expected<void, std::string> unpack_entries(zip_t* archive, WorkFolder& root) {
  auto entries = plan_entries(archive);
  if (!entries) return std::unexpected(std::move(entries.error()));
  std::vector<std::uint8_t> buffer(kChunkSize);
  for (const auto& entry : *entries) {
    if (entry.folder) {
      if (auto ok = root.make_folders(entry.parts); !ok) return ok;
      continue;
    }
    auto file = root.create_file(entry.parts);
    if (!file) return std::unexpected(std::move(file.error()));
    HANDLE handle = file->get();
    auto copied = copy_zip_entry(archive, entry.index, entry.name, entry.size, buffer,
                                 [handle](std::span<const std::uint8_t> chunk) { return write_all_to(handle, chunk); });
    file->reset();
    if (!copied) return copied;
  }
  return {};
}

}  // namespace

std::expected<void, std::string> write_new_file(const fs::path& path, std::span<const std::uint8_t> bytes, mode_t) {
  const UniqueHandle file = base::adopt_file_handle(::CreateFileW(extended_path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) return std::unexpected(last_error_text());
  return write_all_to(file.get(), bytes);
}

std::expected<void, std::string> unpack_zip(std::span<const std::uint8_t> bytes, const fs::path& folder) {
  auto archive = open_zip(bytes);
  if (!archive) return std::unexpected(std::move(archive.error()));

  auto root = WorkFolder::open(folder);
  if (!root) return std::unexpected(std::move(root.error()));
  // What a refused archive wrote stays beneath the work folder, which the
  // program never removes; no link is ever made here.
  return unpack_entries(archive->get(), *root);
}

}  // namespace update

// libFuzzer target: unpack_zip into a fresh work folder at the bottom of a
// chain of otherwise empty folders; afterwards nothing may have appeared
// beside the work folder at any level, and no unpacked file keeps a set-id
// bit. The input is an archive itself (first byte odd) or, through libzip,
// the description of one: entries with chosen names, kinds, modes and data.
#include <stdlib.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "update/zip_archive.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDepth = 32;  // above the most levels an input's entries can climb
constexpr zip_int64_t kMaxEntries = 24;

struct Chain {
  fs::path top;
  std::vector<fs::path> levels;  // top ... bottom
  Chain() {
    std::string pattern = (fs::temp_directory_path() / "mirva-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    top = pattern;
    fs::path at = top;
    for (int i = 0; i < kDepth; ++i) {
      levels.push_back(at);
      at /= "d";
      fs::create_directory(at);
    }
    levels.push_back(at);
  }
  ~Chain() {
    std::error_code ignored;
    fs::remove_all(top, ignored);
  }
  fs::path work() const { return levels.back() / "work"; }
  // Every level holds only the next one; the bottom holds at most "work".
  bool intact() const {
    for (std::size_t i = 0; i < levels.size(); ++i) {
      for (const auto& entry : fs::directory_iterator(levels[i])) {
        const fs::path expected = i + 1 < levels.size() ? levels[i + 1] : work();
        if (entry.path() != expected) {
          std::fprintf(stderr, "escaped: %s\n", entry.path().c_str());
          return false;
        }
      }
    }
    return true;
  }
};

struct ArchiveHandle {
  zip_t* zip = nullptr;
  ~ArchiveHandle() {
    if (zip != nullptr) zip_discard(zip);
  }
};

// Whether the archive is one the target takes: a bounded number of entries.
bool acceptable(std::span<const std::uint8_t> bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_error_fini(&error);
  if (source == nullptr) return false;
  ArchiveHandle archive{zip_open_from_source(source, ZIP_RDONLY, nullptr)};
  if (archive.zip == nullptr) {
    zip_source_free(source);
    return true;  // unpack_zip refuses it too
  }
  const zip_int64_t count = zip_get_num_entries(archive.zip, 0);
  return count <= kMaxEntries;
}

// An archive from a description: per entry a kind-and-mode byte, a name of
// pieces, and data.
std::vector<std::uint8_t> build_archive(const std::uint8_t* data, std::size_t size) {
  static const char* const kPieces[] = {"a", "b", "/", ".", "..", "\\", "c:", "a/"};
  zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, nullptr);
  zip_source_keep(source);
  zip_t* zip = zip_open_from_source(source, ZIP_TRUNCATE, nullptr);
  if (zip == nullptr) std::abort();
  std::deque<std::string> contents;  // alive until the archive is written
  std::size_t at = 0;
  auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
  for (int entry = 0; entry < 12 && at < size; ++entry) {
    const std::uint8_t kind_mode = next();
    std::string name;
    for (int pieces = next() % 6 + 1; pieces > 0; --pieces) name += kPieces[next() % 8];
    const std::size_t length = std::min<std::size_t>(next() % 32, size - at);
    std::string content(reinterpret_cast<const char*>(data + at), length);
    at += length;
    const unsigned kind = kind_mode % 3;  // file, folder, link
    zip_int64_t index = -1;
    if (kind == 1) {
      index = zip_dir_add(zip, name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      contents.push_back(std::move(content));
      zip_source_t* file = zip_source_buffer(zip, contents.back().data(), contents.back().size(), 0);
      index = zip_file_add(zip, name.c_str(), file, ZIP_FL_ENC_UTF_8);
      if (index < 0) zip_source_free(file);
    }
    if (index < 0) continue;
    const mode_t type = kind == 0 ? S_IFREG : kind == 1 ? S_IFDIR : S_IFLNK;
    // Permission bits with the set-id and sticky bits in reach.
    const mode_t mode = type | ((kind_mode >> 2) * 0143 & 07777);
    zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                     static_cast<zip_uint32_t>(mode) << 16);
  }
  if (zip_close(zip) != 0) {
    zip_discard(zip);
    zip_source_free(source);
    return {};
  }
  std::vector<std::uint8_t> bytes;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_source_stat(source, &st) == 0 && zip_source_open(source) == 0) {
    bytes.resize(st.size);
    const zip_int64_t n = zip_source_read(source, bytes.data(), bytes.size());
    bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    zip_source_close(source);
  }
  zip_source_free(source);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Chain chain;
  if (size == 0) return 0;
  std::vector<std::uint8_t> archive =
      (data[0] & 1) ? std::vector<std::uint8_t>(data + 1, data + size) : build_archive(data + 1, size - 1);
  if (!acceptable(archive)) return 0;

  fs::create_directory(chain.work());
  (void)update::unpack_zip(archive, chain.work());
  if (!chain.intact()) std::abort();
  for (auto it = fs::recursive_directory_iterator(chain.work()); it != fs::recursive_directory_iterator(); ++it) {
    if ((it->symlink_status().permissions() & (fs::perms::set_uid | fs::perms::set_gid)) != fs::perms::none) {
      std::fprintf(stderr, "set-id bit kept: %s\n", it->path().c_str());
      std::abort();
    }
  }
  fs::remove_all(chain.work());
  return 0;
}

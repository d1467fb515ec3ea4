// ZIP unpacking with libzip into a fresh folder.
#include "update/zip_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <memory>
#include <string_view>
#include <vector>

#include "update/shell_execute.h"

namespace update {
namespace {

namespace fs = std::filesystem;

class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int close_now() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

struct ArchiveDeleter {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveDeleter>;

struct SourceDeleter {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using Source = std::unique_ptr<zip_source_t, SourceDeleter>;

struct EntryDeleter {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using Entry = std::unique_ptr<zip_file_t, EntryDeleter>;

std::string zip_error_text(zip_error_t* error) { return zip_error_strerror(error); }

// Path components split at "/" and "\"; nothing when a component would
// leave the folder (absolute, drive prefix, "..").
std::optional<std::vector<std::string>> safe_components(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.front() == '\\') return std::nullopt;
  if (path.size() >= 2 && path[1] == ':') return std::nullopt;
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = path.find_first_of("/\\", start);
    const std::string_view part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") parts.emplace_back(part);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

std::string outside_text(std::string_view name) {
  return "the archive entry `" + std::string(name) + "` would be unpacked outside the target folder";
}

std::expected<std::string, std::string> read_entry(zip_t* archive, zip_uint64_t index, zip_uint64_t size) {
  Entry file(zip_fopen_index(archive, index, 0));
  if (!file) return std::unexpected(zip_error_text(zip_get_error(archive)));
  std::string data(size, '\0');
  zip_uint64_t done = 0;
  while (done < size) {
    const zip_int64_t n = zip_fread(file.get(), data.data() + done, size - done);
    if (n < 0) return std::unexpected(zip_error_text(zip_file_get_error(file.get())));
    if (n == 0) break;
    done += static_cast<zip_uint64_t>(n);
  }
  if (done != size) return std::unexpected(std::string("unexpected end of archive entry"));
  return data;
}

}  // namespace

std::expected<void, std::string> write_new_file(const fs::path& path, std::span<const std::uint8_t> bytes, mode_t mode) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (fd.get() < 0) return std::unexpected(os_error_text(errno));
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error_text(errno));
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fchmod(fd.get(), mode) != 0) return std::unexpected(os_error_text(errno));
  if (fd.close_now() != 0) return std::unexpected(os_error_text(errno));
  return {};
}

std::expected<void, std::string> unpack_zip(std::span<const std::uint8_t> bytes, const fs::path& folder) {
  zip_error_t error;
  zip_error_init(&error);
  Source source(zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error));
  if (!source) {
    std::string text = zip_error_text(&error);
    zip_error_fini(&error);
    return std::unexpected(std::move(text));
  }
  Archive archive(zip_open_from_source(source.get(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!archive) {
    std::string text = zip_error_text(&error);
    zip_error_fini(&error);
    return std::unexpected(std::move(text));
  }
  source.release();  // the archive owns the source now
  zip_error_fini(&error);

  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive.get(), index, 0, &st) != 0) return std::unexpected(zip_error_text(zip_get_error(archive.get())));
    const std::string_view name = st.name ? st.name : "";
    const auto parts = safe_components(name);
    if (!parts || parts->empty()) return std::unexpected(outside_text(name));

    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    zip_file_get_external_attributes(archive.get(), index, 0, &opsys, &attributes);
    const mode_t unix_mode = opsys == ZIP_OPSYS_UNIX ? static_cast<mode_t>(attributes >> 16) : 0;
    const bool is_dir = name.back() == '/' || S_ISDIR(unix_mode);
    const bool is_link = S_ISLNK(unix_mode);

    fs::path target = folder;
    for (const auto& part : *parts) target /= part;
    std::error_code ec;
    fs::create_directories(is_dir ? target : target.parent_path(), ec);
    if (ec) return std::unexpected(os_error_text(ec.value()));
    if (is_dir) continue;

    auto data = read_entry(archive.get(), index, st.size);
    if (!data) return std::unexpected(std::move(data.error()));
    if (is_link) {
      // A link may only point further down: relative, without "..".
      const auto link_parts = safe_components(*data);
      if (!link_parts) return std::unexpected(outside_text(name));
      if (::symlink(data->c_str(), target.c_str()) != 0) return std::unexpected(os_error_text(errno));
      continue;
    }
    const mode_t mode = (unix_mode & 0777) != 0 ? (unix_mode & 0777) : 0644;
    const auto* begin = reinterpret_cast<const std::uint8_t*>(data->data());
    if (auto ok = write_new_file(target, std::span(begin, data->size()), mode); !ok) return ok;
  }
  return {};
}

}  // namespace update

// ZIP unpacking with libzip into a fresh folder: every entry is made
// beneath the folder's descriptor, one name at a time and never through a
// link; links are made last and only when they stay inside.
#include "update/zip_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "update/folder_beneath.h"
#include "update/shell_execute.h"
#include "update/zip_reading.h"

namespace update {
namespace {

namespace fs = std::filesystem;

// Bytes read from an entry at a time.
constexpr std::size_t kChunkSize = 64 * 1024;
// The longest link target taken from an archive.
constexpr zip_uint64_t kMaxLinkTarget = 4096;

std::string zip_error_text(zip_error_t* error) { return zip_error_strerror(error); }

enum class EntryKind { Folder, File, Link };

struct PlannedEntry {
  zip_uint64_t index;
  std::string name;                // as the archive gives it
  std::vector<std::string> parts;  // its plain path components
  EntryKind kind;
  mode_t mode;        // for a file
  zip_uint64_t size;  // the declared size
};

std::string join_parts(std::span<const std::string> parts) {
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

// Whether a path (an entry's, or a link's target) can be read relative to
// the work folder at all: not empty, not absolute, without a drive prefix
// and without a NUL.
bool is_relative_path(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.front() == '\\') return false;
  if (path.size() >= 2 && path[1] == ':') return false;
  return path.find('\0') == std::string_view::npos;
}

// The steps of a path split at "/" and "\", the empty ones and "." left out.
std::vector<std::string_view> path_steps(std::string_view path) {
  std::vector<std::string_view> steps;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = path.find_first_of("/\\", start);
    const std::string_view step = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!step.empty() && step != ".") steps.push_back(step);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return steps;
}

// An entry's path components; nothing when the path is not relative or
// has a ".." component.
std::optional<std::vector<std::string>> safe_components(std::string_view path) {
  if (!is_relative_path(path)) return std::nullopt;
  std::vector<std::string> parts;
  for (const std::string_view step : path_steps(path)) {
    if (step == "..") return std::nullopt;
    parts.emplace_back(step);
  }
  return parts;
}

std::string outside_text(std::string_view name) { return zip_entry_outside_text(name); }

std::string size_text(const PlannedEntry& entry) { return zip_entry_size_text(entry.name, entry.size); }

std::string read_text(const PlannedEntry& entry, zip_error_t* error) { return zip_entry_read_text(entry.name, error); }

// How a link target leads from the link's folder: nothing when it is
// absolute, holds a NUL or climbs above the work folder on the way.
struct LinkTarget {
  bool climbs = false;  // has a ".." step, so it must also resolve inside
};
std::optional<LinkTarget> check_link_target(std::string_view target, std::size_t link_depth) {
  if (!is_relative_path(target)) return std::nullopt;
  LinkTarget out;
  std::size_t depth = link_depth;
  for (const std::string_view step : path_steps(target)) {
    if (step != "..") {
      ++depth;
      continue;
    }
    if (depth == 0) return std::nullopt;
    --depth;
    out.climbs = true;
  }
  return out;
}

// Every entry's kind, path and size; an entry that would leave the folder,
// or that lies beneath another entry that is a link, is refused here,
// before anything is written.
std::expected<std::vector<PlannedEntry>, std::string> plan_entries(zip_t* archive) {
  std::vector<PlannedEntry> entries;
  std::set<std::string> links;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, index, 0, &st) != 0) return std::unexpected(zip_error_text(zip_get_error(archive)));
    const std::string_view name = st.name ? st.name : "";
    auto parts = safe_components(name);
    if (!parts || parts->empty()) return std::unexpected(outside_text(name));

    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes);
    const mode_t unix_mode = opsys == ZIP_OPSYS_UNIX ? static_cast<mode_t>(attributes >> 16) : 0;
    EntryKind kind = EntryKind::File;
    if (name.back() == '/' || S_ISDIR(unix_mode)) {
      kind = EntryKind::Folder;
    } else if (S_ISLNK(unix_mode)) {
      kind = EntryKind::Link;
      links.insert(join_parts(*parts));
    }
    // Set-id and sticky bits are dropped.
    const mode_t mode = (unix_mode & 0777) != 0 ? (unix_mode & 0777) : 0644;
    const zip_uint64_t size = (st.valid & ZIP_STAT_SIZE) != 0 ? st.size : 0;
    entries.push_back({index, std::string(name), std::move(*parts), kind, mode, size});
  }
  // Links are made last and nothing is made through one.
  for (const auto& entry : entries) {
    for (std::size_t n = 1; n < entry.parts.size(); ++n) {
      if (links.contains(join_parts(std::span(entry.parts).first(n)))) return std::unexpected(outside_text(entry.name));
    }
  }
  return entries;
}

std::expected<void, std::string> copy_entry(zip_t* archive, const PlannedEntry& entry, int fd,
                                            std::vector<std::uint8_t>& buffer) {
  return copy_zip_entry(archive, entry.index, entry.name, entry.size, buffer, [fd](std::span<const std::uint8_t> chunk) {
    return write_all(fd, std::span(reinterpret_cast<const char*>(chunk.data()), chunk.size()));
  });
}

std::expected<std::string, std::string> read_link_target(zip_t* archive, const PlannedEntry& entry) {
  if (entry.size > kMaxLinkTarget) return std::unexpected(outside_text(entry.name));
  ZipEntry file(zip_fopen_index(archive, entry.index, 0));
  if (!file) return std::unexpected(read_text(entry, zip_get_error(archive)));
  std::string target(static_cast<std::size_t>(kMaxLinkTarget) + 1, '\0');
  std::size_t done = 0;
  while (done < target.size()) {
    const zip_int64_t n = zip_fread(file.get(), target.data() + done, target.size() - done);
    if (n < 0) return std::unexpected(read_text(entry, zip_file_get_error(file.get())));
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (done != entry.size) return std::unexpected(size_text(entry));
  target.resize(done);
  return target;
}

std::expected<void, std::string> make_files(zip_t* archive, int root, const std::vector<PlannedEntry>& entries) {
  std::vector<std::uint8_t> buffer(kChunkSize);
  for (const auto& entry : entries) {
    if (entry.kind == EntryKind::Link) continue;
    const std::span<const std::string> parts(entry.parts);
    auto dir = make_folders_beneath(root, entry.kind == EntryKind::Folder ? parts : parts.first(parts.size() - 1));
    if (!dir) return std::unexpected(std::move(dir.error()));
    if (entry.kind == EntryKind::Folder) continue;
    auto fd = create_file_in(dir->get(), entry.parts.back(), entry.mode);
    if (!fd) return std::unexpected(std::move(fd.error()));
    if (auto ok = copy_entry(archive, entry, fd->get(), buffer); !ok) return ok;
    if (fd->close_now() != 0) return std::unexpected(os_error_text(errno));
  }
  return {};
}

// Makes the links, each noted in `made` once it exists.
std::expected<void, std::string> make_links(zip_t* archive, int root, const std::vector<PlannedEntry>& entries,
                                            std::vector<const PlannedEntry*>& made) {
  std::vector<const PlannedEntry*> climbing;
  for (const auto& entry : entries) {
    if (entry.kind != EntryKind::Link) continue;
    auto target = read_link_target(archive, entry);
    if (!target) return std::unexpected(std::move(target.error()));
    const auto checked = check_link_target(*target, entry.parts.size() - 1);
    if (!checked) return std::unexpected(outside_text(entry.name));
    if (checked->climbs) climbing.push_back(&entry);
    const std::span<const std::string> parts(entry.parts);
    auto dir = make_folders_beneath(root, parts.first(parts.size() - 1));
    if (!dir) return std::unexpected(std::move(dir.error()));
    if (::symlinkat(target->c_str(), dir->get(), entry.parts.back().c_str()) != 0) {
      return std::unexpected(os_error_text(errno));
    }
    made.push_back(&entry);
  }
  // A target that only goes down stays inside whatever links it passes
  // through. One that climbs could leave through another link (to "." in a
  // subfolder, say), so it must resolve, now that every link exists, to
  // something inside.
  for (const PlannedEntry* entry : climbing) {
    if (!resolves_beneath(root, join_parts(entry->parts))) return std::unexpected(outside_text(entry->name));
  }
  return {};
}

// Takes the links away again (the links themselves, not what they name);
// their folders hold no link, so each is reached beneath the root.
void remove_links(int root, std::span<const PlannedEntry* const> links) {
  for (const PlannedEntry* entry : links) {
    const std::span<const std::string> parts(entry->parts);
    auto dir = make_folders_beneath(root, parts.first(parts.size() - 1));
    if (dir) ::unlinkat(dir->get(), entry->parts.back().c_str(), 0);
  }
}

std::expected<void, std::string> unpack_entries(zip_t* archive, int root) {
  auto entries = plan_entries(archive);
  if (!entries) return std::unexpected(std::move(entries.error()));
  if (auto made = make_files(archive, root, *entries); !made) return made;
  // What a refused archive wrote stays, but never a link that was not
  // seen to stay inside: one that climbs out could be followed later.
  std::vector<const PlannedEntry*> links;
  auto linked = make_links(archive, root, *entries, links);
  if (!linked) remove_links(root, links);
  return linked;
}

}  // namespace

std::expected<void, std::string> unpack_zip(std::span<const std::uint8_t> bytes, const fs::path& folder) {
  auto archive = open_zip(bytes);
  if (!archive) return std::unexpected(std::move(archive.error()));

  auto root = open_folder(folder);
  if (!root) return std::unexpected(std::move(root.error()));
  return unpack_entries(archive->get(), root->get());
}

}  // namespace update

// unpack_zip for the program: the unpacker module, loaded on the first call
// and kept for the rest of the process.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>
#include <vector>

#include "update/zip_archive.h"
#include "update/zip_unpacker.h"

namespace update {
namespace {

namespace fs = std::filesystem;

// Where the module may lie: beside the running program, else where this
// build made it.
std::vector<fs::path> module_candidates() {
  std::vector<fs::path> out;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) out.push_back(exe.parent_path() / MIRVA_ZIP_MODULE_NAME);
  out.emplace_back(MIRVA_ZIP_MODULE_BUILD_PATH);
  return out;
}

// Code the program may run: a regular file of this user or of root that
// nobody else may change.
bool trusted_module_file(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (st.st_uid != ::geteuid() && st.st_uid != 0) return false;
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::expected<const ZipUnpacker*, std::string> load_unpacker() {
  std::string failure = "no unpacker module was found";
  for (const auto& path : module_candidates()) {
    if (!trusted_module_file(path)) continue;
    // Never closed: the unpacker lives as long as the process.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      const char* error = dlerror();
      failure = error != nullptr ? error : path.string();
      continue;
    }
    const auto entry = reinterpret_cast<ZipUnpackerEntry>(dlsym(module, kZipUnpackerEntry));
    if (entry == nullptr) {
      failure = path.string() + " has no " + kZipUnpackerEntry;
      continue;
    }
    return entry();
  }
  return std::unexpected(std::move(failure));
}

}  // namespace

std::expected<void, std::string> unpack_zip(std::span<const std::uint8_t> archive, const fs::path& folder) {
  // Loaded once, by whichever thread unpacks first; a module that could not
  // be loaded fails every unpack with the same text.
  static const auto unpacker = load_unpacker();
  if (!unpacker) return std::unexpected("the ZIP unpacker cannot be loaded: " + unpacker.error());
  return (*unpacker)->unpack(archive, folder);
}

}  // namespace update

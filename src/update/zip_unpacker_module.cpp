// The unpacker module's entry: the libzip unpacker of zip_archive.cpp behind
// the program's ZipUnpacker interface. Everything else in the module is
// hidden, so the module's copies of the update code never meet the program's.
#include "update/zip_archive.h"
#include "update/zip_unpacker.h"

namespace {

class LibzipUnpacker final : public update::ZipUnpacker {
 public:
  std::expected<void, std::string> unpack(std::span<const std::uint8_t> archive,
                                          const std::filesystem::path& folder) const override {
    return update::unpack_zip(archive, folder);
  }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const update::ZipUnpacker* mirva_zip_unpacker() {
  static const LibzipUnpacker unpacker;
  return &unpacker;
}

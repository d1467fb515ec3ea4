// The ZIP unpacker as the unpacker module hands it out. The module holds
// libzip (and through it libcrypto), which nothing else in the program needs:
// the program loads it when it first unpacks an archive, not at its start.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace update {

class ZipUnpacker {
 public:
  // What unpack_zip (zip_archive.h) does.
  virtual std::expected<void, std::string> unpack(std::span<const std::uint8_t> archive,
                                                  const std::filesystem::path& folder) const = 0;

 protected:
  ~ZipUnpacker() = default;
};

// The module's one exported symbol: a function that takes nothing and gives
// the module's unpacker, which lives as long as the module.
inline constexpr char kZipUnpackerEntry[] = "mirva_zip_unpacker";
using ZipUnpackerEntry = const ZipUnpacker* (*)();

}  // namespace update

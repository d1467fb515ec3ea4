// Things that are not regular files, made where a test expects one.
#pragma once

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace test_files {

enum class Special { Folder, Fifo, Socket, LinkToDevZero, LinkToFifo };

inline const char* special_name(Special kind) {
  switch (kind) {
    case Special::Folder: return "Folder";
    case Special::Fifo: return "Fifo";
    case Special::Socket: return "Socket";
    case Special::LinkToDevZero: return "LinkToDevZero";
    case Special::LinkToFifo: return "LinkToFifo";
  }
  return "?";
}

inline const std::vector<Special>& all_specials() {
  static const std::vector<Special> kinds{Special::Folder, Special::Fifo, Special::Socket, Special::LinkToDevZero,
                                          Special::LinkToFifo};
  return kinds;
}

// Makes `path` (whose folder exists) the given kind; false when the system refused.
inline bool make_special(Special kind, const std::filesystem::path& path) {
  switch (kind) {
    case Special::Folder:
      return ::mkdir(path.c_str(), 0700) == 0;
    case Special::Fifo:
      return ::mkfifo(path.c_str(), 0600) == 0;
    case Special::Socket: {
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      if (path.native().size() >= sizeof address.sun_path) return false;
      std::memcpy(address.sun_path, path.c_str(), path.native().size());
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
      if (fd >= 0) ::close(fd);
      return bound;
    }
    case Special::LinkToDevZero:
      return ::symlink("/dev/zero", path.c_str()) == 0;
    case Special::LinkToFifo: {
      const std::filesystem::path fifo = path.string() + ".fifo";
      return ::mkfifo(fifo.c_str(), 0600) == 0 && ::symlink(fifo.c_str(), path.c_str()) == 0;
    }
  }
  return false;
}

}  // namespace test_files

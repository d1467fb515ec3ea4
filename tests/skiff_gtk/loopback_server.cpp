// A Python web server on 127.0.0.1 for the webview tests.
#include "loopback_server.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace skiff_gtk_test {

LoopbackServer::LoopbackServer(std::filesystem::path root) {
  int fds[2];
  if (pipe(fds) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  const std::string script = std::string(SKIFF_GTK_TEST_DIR) + "/page_server.py";
  const std::string folder = root.string();
  char* argv[] = {const_cast<char*>("python3"), const_cast<char*>(script.c_str()), const_cast<char*>(folder.c_str()),
                  nullptr};
  const int spawned = posix_spawnp(&pid_, "python3", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    pid_ = -1;
    close(fds[0]);
    return;
  }
  reader_ = std::thread([this, fd = fds[0]] { read_lines(fd); });
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::seconds(10), [&] { return started_; });
}

LoopbackServer::~LoopbackServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  if (reader_.joinable()) reader_.join();
}

void LoopbackServer::read_lines(int fd) {
  FILE* in = fdopen(fd, "r");
  char buffer[8192];
  while (in != nullptr && std::fgets(buffer, sizeof buffer, in) != nullptr) {
    std::string line(buffer);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    std::lock_guard lock(mutex_);
    if (!started_ && line.rfind("PORT ", 0) == 0) {
      port_ = std::atoi(line.c_str() + 5);
      started_ = true;
    } else {
      const auto space = line.find(' ');
      const auto tab = line.find('\t');
      if (space != std::string::npos && tab != std::string::npos && tab > space) {
        requests_.push_back({line.substr(0, space), line.substr(space + 1, tab - space - 1), line.substr(tab + 1)});
      }
    }
    changed_.notify_all();
  }
  if (in != nullptr) std::fclose(in);
  std::lock_guard lock(mutex_);
  started_ = true;
  changed_.notify_all();
}

std::string LoopbackServer::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::optional<SeenRequest> LoopbackServer::wait_for(std::string_view prefix, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  std::optional<SeenRequest> found;
  changed_.wait_for(lock, timeout, [&] {
    for (const auto& request : requests_) {
      if (request.path.starts_with(prefix)) {
        found = request;
        return true;
      }
    }
    return false;
  });
  return found;
}

std::vector<SeenRequest> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool LoopbackServer::saw(std::string_view prefix) const {
  std::lock_guard lock(mutex_);
  for (const auto& request : requests_) {
    if (request.path.starts_with(prefix)) return true;
  }
  return false;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const std::string hex(text.substr(i + 1, 2));
      char* end = nullptr;
      const long value = std::strtol(hex.c_str(), &end, 16);
      if (end == hex.c_str() + 2) {
        out.push_back(static_cast<char>(value));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace skiff_gtk_test

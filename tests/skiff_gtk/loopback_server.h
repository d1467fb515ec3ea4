// A Python web server on 127.0.0.1 for the webview tests: it serves a
// folder and reports every request it receives.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace skiff_gtk_test {

struct SeenRequest {
  std::string method;
  std::string path;  // as sent, query included
  std::string user_agent;
};

class LoopbackServer {
 public:
  // Starts the server on `root`; check ok() before use.
  explicit LoopbackServer(std::filesystem::path root);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  bool ok() const { return port_ != 0; }
  // "http://127.0.0.1:<port>"
  std::string origin() const;

  // The first request whose path starts with `prefix`, waiting up to `timeout`.
  std::optional<SeenRequest> wait_for(std::string_view prefix,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(20));
  std::vector<SeenRequest> requests() const;
  bool saw(std::string_view prefix) const;

 private:
  void read_lines(int fd);

  pid_t pid_ = -1;
  int port_ = 0;
  std::thread reader_;
  mutable std::mutex mutex_;  // guards requests_ and port_ while starting
  std::condition_variable changed_;
  std::vector<SeenRequest> requests_;
  bool started_ = false;
};

// Decodes %XX escapes (what encodeURIComponent wrote).
std::string percent_decode(std::string_view text);

}  // namespace skiff_gtk_test

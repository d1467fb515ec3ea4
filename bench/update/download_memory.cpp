// Peak resident memory of downloading and verifying a 256 MiB package from a
// loopback HTTP server (python3 http.server in its own process), relative to
// the package size.
#include <signal.h>
#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <thread>

#include "signing.h"
#include "update/check_pass.h"

namespace {

constexpr std::size_t kSize = std::size_t{256} << 20;

long status_kib(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(key)) return std::stol(line.substr(std::string(key).size()));
  }
  return -1;
}

}  // namespace

int main() {
  update::testing::TempDir dir;
  update::testing::TestSigner signer;
  // The package is written in chunks and signed while streaming, so this
  // process never holds it before the download.
  std::array<unsigned char, 64> digest{};
  {
    crypto_generichash_state h;
    crypto_generichash_init(&h, nullptr, 0, digest.size());
    std::ofstream out(dir.path() / "pkg", std::ios::binary);
    std::vector<unsigned char> chunk(1 << 20);
    for (std::size_t done = 0; done < kSize; done += chunk.size()) {
      randombytes_buf(chunk.data(), chunk.size());
      if (done == 0) chunk[0] = 'M', chunk[1] = 'Z';
      crypto_generichash_update(&h, chunk.data(), chunk.size());
      out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
    }
    crypto_generichash_final(&h, digest.data(), digest.size());
  }
  const std::string signature = signer.sign_digest(digest, "0.2.3");

  const pid_t server = fork();
  if (server == 0) {
    execlp("python3", "python3", "-m", "http.server", "--bind", "127.0.0.1", "18731", "--directory",
           dir.path().c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));

  auto http = update::make_system_http_client();
  update::AvailableUpdate u;
  u.version = "0.2.3";
  u.pubkey = signer.pubkey();
  u.signature = signature;
  u.download_url = "http://127.0.0.1:18731/pkg";

  { std::ofstream("/proc/self/clear_refs") << "5"; }  // reset the peak
  const long idle = status_kib("VmRSS:");
  auto body = update::download_update(u, *http);
  const long peak = status_kib("VmHWM:");
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  if (!body) {
    std::cerr << "download failed: " << body.error() << "\n";
    return 1;
  }
  const double above = static_cast<double>(peak - idle) * 1024.0;
  std::printf("package %zu bytes, idle %ld KiB, peak %ld KiB, peak above idle / package = %.3f\n", kSize, idle, peak,
              above / static_cast<double>(kSize));
  return 0;
}

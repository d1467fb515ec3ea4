// A program with the Windows instance channel, started by the instance tests.
// The application identifier comes from MIRVA_PROBE_ID; the mode from:
//   MIRVA_PROBE_SERVE=<folder>  first instance: each message received is
//       written to <folder>\message-N.bin (the tag as 4 bytes little-endian,
//       then the data), after MIRVA_PROBE_DELAY_MS, before the answer; after
//       MIRVA_PROBE_COUNT messages the claim is given up (<folder>\released),
//       then the probe waits for <folder>\quit.
//   MIRVA_PROBE_CLAIM_ONLY=<ms>  with MIRVA_PROBE_SERVE: claim, write
//       <folder>\ready and hold the claim that long without a receiver.
//   MIRVA_PROBE_SEND=<tag>:<hex bytes>  send exactly that message; the exit
//       code is the answer (100 when not delivered).
//   none: a start of the program: a first instance exits with 3; a later
//       start hands its directory and command line over and exits with
//       10 + the outcome (10 delivered, 11 not found, 12 not sent).
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "base/win32_text.h"
#include "skiff/plugins/single_instance/hand_over_data.h"
#include "skiff/plugins/single_instance/win32_instance_channel.h"

namespace si = skiff::plugins::single_instance;

namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

void sleep_ms(long ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Written beside, then renamed, so a waiting test never reads half a file.
void write_file(const std::filesystem::path& path, const std::string& content) {
  const std::filesystem::path partial = path.wstring() + L".partial";
  {
    std::ofstream out(partial, std::ios::binary);
    out << content;
  }
  std::filesystem::rename(partial, path);
}

int serve(si::InstanceChannel& channel, const std::filesystem::path& folder) {
  const long delay = std::atol(env("MIRVA_PROBE_DELAY_MS").c_str());
  const int count = std::max(1, std::atoi(env("MIRVA_PROBE_COUNT").c_str()));
  std::atomic<int> received{0};
  auto receiver = [&](const si::CopyDataMessage& message) {
    sleep_ms(delay);
    std::string record;
    for (int i = 0; i < 4; ++i) record.push_back(static_cast<char>(message.dw_data >> (8 * i)));
    record.append(message.data.begin(), message.data.end());
    write_file(folder / ("message-" + std::to_string(received.load()) + ".bin"), record);
    ++received;
    return si::kReceiverAnswer;
  };
  if (!channel.listen(receiver)) return 4;
  write_file(folder / "ready", "");
  while (received.load() < count) sleep_ms(10);
  channel.release();
  write_file(folder / "released", "");
  for (int i = 0; i < 2000 && !std::filesystem::exists(folder / "quit"); ++i) sleep_ms(10);
  return 0;
}

int send_raw(si::InstanceChannel& channel, const std::string& spec) {
  const auto colon = spec.find(':');
  si::CopyDataMessage message{static_cast<std::uint32_t>(std::stoul(spec.substr(0, colon))), {}};
  const std::string hex = spec.substr(colon + 1);
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    message.data.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  for (int attempt = 0; attempt < si::kFindTries; ++attempt) {
    if (auto peer = channel.find()) {
      auto answer = peer->send(message, si::kSendTimeout);
      return answer ? static_cast<int>(*answer) : 100;
    }
    sleep_ms(si::kFindRetryDelay.count());
  }
  return 100;
}

}  // namespace

int main() {
  auto channel = si::make_win32_channel(env("MIRVA_PROBE_ID"));
  if (!channel) return 2;
  if (const std::string spec = env("MIRVA_PROBE_SEND"); !spec.empty()) return send_raw(**channel, spec);
  auto claim = (*channel)->claim();
  if (!claim) return 2;
  if (*claim == si::ClaimOutcome::FirstInstance) {
    const std::string folder = env("MIRVA_PROBE_SERVE");
    if (folder.empty()) return 3;
    if (const std::string hold = env("MIRVA_PROBE_CLAIM_ONLY"); !hold.empty()) {
      write_file(std::filesystem::path(folder) / "ready", "");
      sleep_ms(std::atol(hold.c_str()));
      return 0;
    }
    return serve(**channel, folder);
  }
  const si::CopyDataMessage message{si::SECOND_INSTANCE_DATA,
                                    si::encode_hand_over(base::current_directory(), base::command_line_arguments())};
  const si::HandOverOutcome outcome =
      si::hand_over(**channel, message, [](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); });
  (*channel)->release();
  return 10 + static_cast<int>(outcome);
}

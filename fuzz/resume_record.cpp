// libFuzzer target: the resume record's bytes, and the page it reopens.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "main/start_choice.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto record = mirva::parse_resume_record(bytes);
  if (!record) return 0;
  const std::string origin = "https://console.test";
  constexpr std::uint64_t now = 1'700'000'000;
  for (const std::uint64_t at : {record->at, now, now - mirva::RESUME_MAX_AGE, now - mirva::RESUME_MAX_AGE - 1}) {
    const auto url = mirva::resume_url({at, record->path}, origin, now);
    if (!url) continue;
    // Only a same-site path, and only while the record is fresh.
    if (now > at && now - at > mirva::RESUME_MAX_AGE) std::abort();
    if (!url->starts_with(origin + "/") || url->substr(origin.size()) != record->path) std::abort();
    if (record->path != "/" && record->path.starts_with("//")) std::abort();
  }
  return 0;
}

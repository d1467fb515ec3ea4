// The main window's first address: the start URL, or the page an update
// install left in its resume record.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "skiff/app.h"

namespace mirva {

inline constexpr std::uint64_t RESUME_MAX_AGE = 900;

struct ResumeRecord {
  std::uint64_t at = 0;
  std::string path;
};

// The record in the file's bytes: one strict JSON object with a
// non-negative integer "at" and a string "path"; other keys are ignored.
std::optional<ResumeRecord> parse_resume_record(std::string_view bytes);

// The console origin followed by the record's path when the record is at
// most RESUME_MAX_AGE old and its path is a same-site path.
std::optional<std::string> resume_url(const ResumeRecord& record, std::string_view origin, std::uint64_t now);

// Reads and deletes the record at `record_path` (when readable) and gives
// the first URL; the start URL when there is no usable record.
std::string choose_start_url_from(const std::optional<std::filesystem::path>& record_path, std::uint64_t now);

// The same with the record's place and the clock of the running program.
std::string choose_start_url(const skiff::AppHandle& app, const std::function<std::uint64_t()>& now);

}  // namespace mirva

// The resume record left for the next start after an update install.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace update {

inline constexpr std::string_view kResumeRecordFileName = "resume-after-update.json";

// The record's exact bytes: {"at":<time>,"path":<JSON string>}.
std::string resume_record_text(std::uint64_t at, std::string_view return_path);

// Creates the parent folders and writes the record; failures are ignored.
void write_resume_record(const std::filesystem::path& path, std::uint64_t at, std::string_view return_path);

}  // namespace update

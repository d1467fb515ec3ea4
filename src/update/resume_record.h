// The resume record left for the next start after an update install.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/small_file.h"

namespace update {

inline constexpr std::string_view kResumeRecordFileName = "resume-after-update.json";

// The largest record the writer writes and the reader reads: a return path
// that would make a larger one is not recorded.
inline constexpr std::size_t kResumeRecordMaxBytes = base::kSmallFileMaxBytes;

// The record's exact bytes: {"at":<time>,"path":<JSON string>}.
std::string resume_record_text(std::uint64_t at, std::string_view return_path);

// Creates the parent folders and writes the record; failures are ignored,
// and a record of more than kResumeRecordMaxBytes is not written.
void write_resume_record(const std::filesystem::path& path, std::uint64_t at, std::string_view return_path);

// The system's part of it: writes `text` into the file at `path`, only if
// that is a regular file or none yet; failures are ignored.
void write_record_file(const std::filesystem::path& path, std::string_view text);

}  // namespace update

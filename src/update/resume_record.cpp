// The resume record's text: compact JSON, keys in fixed order.
#include "update/resume_record.h"

#include <system_error>

#include "base/json_string.h"

namespace update {

std::string resume_record_text(std::uint64_t at, std::string_view return_path) {
  return "{\"at\":" + std::to_string(at) + ",\"path\":" + base::json_quote(return_path) + "}";
}

void write_resume_record(const std::filesystem::path& path, std::uint64_t at, std::string_view return_path) {
  const std::string text = resume_record_text(at, return_path);
  // The next start would refuse it; an older record stays as it is.
  if (text.size() > kResumeRecordMaxBytes) return;
  std::error_code ignored;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
  write_record_file(path, text);
}

}  // namespace update

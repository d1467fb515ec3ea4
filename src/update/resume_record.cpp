// The resume record's text: compact JSON, keys in fixed order.
#include "update/resume_record.h"

#include "base/json_string.h"

namespace update {

std::string resume_record_text(std::uint64_t at, std::string_view return_path) {
  return "{\"at\":" + std::to_string(at) + ",\"path\":" + base::json_quote(return_path) + "}";
}

}  // namespace update

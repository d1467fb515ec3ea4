// Choosing the main window's first address, with the resume record.
#include "main/start_choice.h"

#include <nlohmann/json.hpp>
#include <system_error>

#include "base/small_file.h"
#include "shell/start_url.h"
#include "update/install.h"
#include "update/resume_record.h"

namespace mirva {

std::optional<ResumeRecord> parse_resume_record(std::string_view bytes) {
  // The JSON reader would skip a byte-order mark; the record is plain JSON.
  if (bytes.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  // It would also take a NUL byte for the end of the input and ignore what
  // follows; a NUL byte never belongs to JSON text.
  if (bytes.find('\0') != std::string_view::npos) return std::nullopt;
  const auto value = nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  const auto at = value.find("at");
  const auto path = value.find("path");
  // The reader keeps numbers with a fraction or an exponent, and integers
  // beyond 64 bits, as floating point, and negative ones as signed.
  if (at == value.end() || !at->is_number_unsigned()) return std::nullopt;
  if (path == value.end() || !path->is_string()) return std::nullopt;
  return ResumeRecord{at->get<std::uint64_t>(), path->get<std::string>()};
}

std::optional<std::string> resume_url(const ResumeRecord& record, std::string_view origin, std::uint64_t now) {
  const std::uint64_t age = now > record.at ? now - record.at : 0;
  const std::string& path = record.path;
  if (path.empty() || age > RESUME_MAX_AGE || path.front() != '/') return std::nullopt;
  if (path != "/" && path.starts_with("//")) return std::nullopt;
  return std::string(origin) + path;
}

std::string choose_start_url_from(const std::optional<std::filesystem::path>& record_path, std::uint64_t now) {
  std::string fallback = shell::start_url();
  const std::string origin = shell::console_origin();
  if (!record_path) return fallback;
  // Anything but a regular file counts as no record and is left alone; so
  // is a record that cannot be read, for the next start.
  auto bytes = base::read_small_file(*record_path, update::kResumeRecordMaxBytes);
  if (!bytes && bytes.error() != base::SmallFileError::TooLarge) return fallback;
  // Consumed before it is examined, whatever it holds (an oversized file
  // included: no record of ours is that large).
  std::error_code ignored;
  std::filesystem::remove(*record_path, ignored);
  if (!bytes) return fallback;
  const auto record = parse_resume_record(*bytes);
  if (!record) return fallback;
  return resume_url(*record, origin, now).value_or(std::move(fallback));
}

std::string choose_start_url(const skiff::AppHandle& app, const std::function<std::uint64_t()>& now) {
  const auto record_path = update::resume_record_path(app);
  return choose_start_url_from(record_path, now());
}

}  // namespace mirva

// Reading the saved frame of the window "main".
#include "window_frame/saved_frame.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "base/small_file.h"

namespace window_frame {
namespace {

// A JSON integer (no fraction, no exponent) in the 64-bit signed range.
// The JSON reader keeps numbers written with a fraction or an exponent, and
// integers beyond 64 bits, as floating point.
std::optional<std::int64_t> json_i64(const nlohmann::json& entry, const char* key) {
  auto it = entry.find(key);
  if (it == entry.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  return it->get<std::int64_t>();
}

}  // namespace

std::optional<SavedFrame> parse_saved_frame(std::string_view bytes) {
  // The JSON reader would take a NUL byte for the end of the input and
  // ignore what follows; such a file is not JSON.
  if (bytes.find('\0') != std::string_view::npos) return std::nullopt;
  const auto root = nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded() || !root.is_object()) return std::nullopt;
  const auto main = root.find("main");
  if (main == root.end() || !main->is_object()) return std::nullopt;

  const auto maximized_it = main->find("maximized");
  const bool maximized = maximized_it != main->end() && maximized_it->is_boolean() && maximized_it->get<bool>();
  const auto x = json_i64(*main, maximized ? "prev_x" : "x");
  const auto y = json_i64(*main, maximized ? "prev_y" : "y");
  const auto width = json_i64(*main, "width");
  const auto height = json_i64(*main, "height");
  if (!x || !y || !width || !height) return std::nullopt;
  if (*width < 1 || *height < 1) return std::nullopt;

  // The low 32 bits of each value.
  return SavedFrame{static_cast<std::int32_t>(static_cast<std::uint32_t>(*x)),
                    static_cast<std::int32_t>(static_cast<std::uint32_t>(*y)), static_cast<std::uint32_t>(*width),
                    static_cast<std::uint32_t>(*height), maximized};
}

std::optional<SavedFrame> read_saved_frame(const skiff::AppHandle& app) {
  auto folder = app.path().app_config_dir();
  if (!folder) return std::nullopt;
  auto bytes = base::read_small_file(*folder / kWindowStateFile);
  if (!bytes) return std::nullopt;
  return parse_saved_frame(*bytes);
}

}  // namespace window_frame

// Depth-bounded JSON reading: the reader's own DOM with a callback that
// keeps deep containers out, and a DOM builder on the reader's event
// interface with a nesting limit and a record of repeated members.
#include "base/json_nesting.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace base {

DepthBoundedJson parse_json_depth_bounded(std::string_view text, std::size_t max_depth) {
  DepthBoundedJson result;
  // The callback sees each container's start with the number of containers
  // around it; returning false there keeps the container and everything in
  // it out of the value, so nothing deeper is ever built.
  auto bound = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    if (event != nlohmann::json::parse_event_t::object_start && event != nlohmann::json::parse_event_t::array_start) {
      return true;
    }
    if (static_cast<std::size_t>(depth) < max_depth) return true;
    result.too_deep = true;
    return false;
  };
  result.value = nlohmann::json::parse(text, bound, /*allow_exceptions=*/false);
  return result;
}

namespace {

using json = nlohmann::json;

class BoundedBuilder final : public nlohmann::json_sax<json> {
 public:
  explicit BoundedBuilder(const RepeatedMemberSink& on_repeated) : on_repeated_(on_repeated) {}

  bool null() override { return add(nullptr); }
  bool boolean(bool value) override { return add(value); }
  bool number_integer(number_integer_t value) override { return add(value); }
  bool number_unsigned(number_unsigned_t value) override { return add(value); }
  bool number_float(number_float_t value, const string_t&) override { return add(value); }
  bool string(string_t& value) override { return add(std::move(value)); }
  bool binary(binary_t& value) override { return add(json::binary(std::move(value))); }
  bool start_object(std::size_t) override { return open(json::object()); }
  bool start_array(std::size_t) override { return open(json::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& key) override {
    auto& members = open_.back().value->get_ref<json::object_t&>();
    auto [slot, inserted] = members.try_emplace(key);
    if (!inserted) {
      if (on_repeated_) report_repeated(key);
      slot->second = nullptr;
    }
    member_ = &slot->second;
    key_ = std::move(key);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const json::exception& error) override {
    error_ = error.what();
    return false;
  }

  std::expected<json, std::string> finish(bool parsed) && {
    if (!parsed) return std::unexpected(std::move(error_));
    return std::move(root_);
  }

 private:
  struct Open {
    json* value;
    std::string name_in_parent;  // "" for the root
  };

  // Where the next value goes: the root, the end of the open array, or the
  // member whose key came last.
  json* place(json value, std::string* name_in_parent) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    json& parent = *open_.back().value;
    if (parent.is_array()) {
      if (name_in_parent) *name_in_parent = std::to_string(parent.size());
      parent.push_back(std::move(value));
      return &parent.back();
    }
    if (name_in_parent) *name_in_parent = key_;
    *member_ = std::move(value);
    return member_;
  }

  bool add(json value) {
    place(std::move(value), nullptr);
    return true;
  }

  bool open(json container) {
    if (open_.size() >= kMaxJsonNesting) {
      error_ = "nested deeper than " + std::to_string(kMaxJsonNesting) + " levels";
      return false;
    }
    std::string name;
    json* where = place(std::move(container), &name);
    open_.push_back(Open{where, std::move(name)});
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  // The path is handed over as views of the open containers' names, so a
  // document of many repeats under long keys costs no copies of them.
  void report_repeated(const std::string& key) {
    path_.clear();
    for (std::size_t i = 1; i < open_.size(); ++i) path_.push_back(open_[i].name_in_parent);
    on_repeated_(path_, key);
  }

  json root_;
  std::vector<Open> open_;  // the arrays and objects not yet closed, outermost first
  json* member_ = nullptr;  // the value slot of the last key
  std::string key_;         // the last key
  const RepeatedMemberSink& on_repeated_;
  std::vector<std::string_view> path_;  // reused by report_repeated
  std::string error_;
};

}  // namespace

std::expected<json, std::string> read_bounded_json(std::span<const std::uint8_t> text,
                                                   const RepeatedMemberSink& on_repeated) {
  // The JSON reader would skip a leading byte-order mark; it is not
  // whitespace, so such a text is not a JSON document.
  constexpr std::uint8_t kBom[] = {0xEF, 0xBB, 0xBF};
  if (text.size() >= 3 && std::equal(std::begin(kBom), std::end(kBom), text.begin())) {
    return std::unexpected(std::string("a byte-order mark before the value"));
  }
  BoundedBuilder builder(on_repeated);
  const bool parsed = json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json,
                                      /*strict=*/true, /*ignore_comments=*/false);
  return std::move(builder).finish(parsed);
}

}  // namespace base

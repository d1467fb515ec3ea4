// Depth-bounded JSON reading: a DOM builder on the JSON reader's event
// interface with a nesting limit and a record of repeated members, serving
// both the reader that leaves deep containers out and the one that refuses
// them.
#include "base/json_nesting.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace base {
namespace {

using json = nlohmann::json;

// What the builder does with an array or object deeper than its bound.
enum class TooDeep {
  Refuse,   // the parse fails there
  LeaveOut  // the container and all in it are left out, and the parse goes on
};

class BoundedBuilder final : public nlohmann::json_sax<json> {
 public:
  // `on_repeated` (may be null) outlives the builder.
  BoundedBuilder(std::size_t max_depth, TooDeep too_deep, const RepeatedMemberSink* on_repeated)
      : max_depth_(max_depth), on_too_deep_(too_deep), on_repeated_(on_repeated) {}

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
    if (skipped_ > 0) return true;
    auto& members = open_.back().value->get_ref<json::object_t&>();
    auto [slot, inserted] = members.try_emplace(key);
    if (!inserted) {
      if (on_repeated_ && *on_repeated_) report_repeated(key);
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

  // Whether a container deeper than the bound was met.
  bool too_deep() const { return too_deep_; }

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
    if (skipped_ > 0) return true;
    place(std::move(value), nullptr);
    return true;
  }

  bool open(json container) {
    if (skipped_ > 0) {
      ++skipped_;
      return true;
    }
    if (open_.size() >= max_depth_) {
      too_deep_ = true;
      if (on_too_deep_ == TooDeep::Refuse) {
        error_ = "nested deeper than " + std::to_string(max_depth_) + " levels";
        return false;
      }
      leave_out_next();
      skipped_ = 1;
      return true;
    }
    std::string name;
    json* where = place(std::move(container), &name);
    open_.push_back(Open{where, std::move(name)});
    return true;
  }

  bool close() {
    if (skipped_ > 0) {
      --skipped_;
      return true;
    }
    open_.pop_back();
    return true;
  }

  // The place of the next value stays empty: no root, no array element, no
  // member for the last key.
  void leave_out_next() {
    if (open_.empty()) {
      root_ = json(json::value_t::discarded);
      return;
    }
    json& parent = *open_.back().value;
    if (parent.is_object()) {
      parent.erase(key_);
      member_ = nullptr;
    }
  }

  // The path is handed over as views of the open containers' names, so a
  // document of many repeats under long keys costs no copies of them.
  void report_repeated(const std::string& key) {
    path_.clear();
    for (std::size_t i = 1; i < open_.size(); ++i) path_.push_back(open_[i].name_in_parent);
    (*on_repeated_)(path_, key);
  }

  const std::size_t max_depth_;
  const TooDeep on_too_deep_;
  const RepeatedMemberSink* on_repeated_;
  json root_;
  std::vector<Open> open_;  // the arrays and objects not yet closed, outermost first
  std::size_t skipped_ = 0;  // how deep inside a container left out the reader is
  bool too_deep_ = false;
  json* member_ = nullptr;  // the value slot of the last key
  std::string key_;         // the last key
  std::vector<std::string_view> path_;  // reused by report_repeated
  std::string error_;
};

template <typename Bytes>
bool read_into(BoundedBuilder& builder, const Bytes& text) {
  return json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json, /*strict=*/true,
                         /*ignore_comments=*/false);
}

}  // namespace

DepthBoundedJson parse_json_depth_bounded(std::string_view text, std::size_t max_depth) {
  BoundedBuilder builder(max_depth, TooDeep::LeaveOut, nullptr);
  const bool parsed = read_into(builder, text);
  DepthBoundedJson result;
  result.too_deep = builder.too_deep();
  auto value = std::move(builder).finish(parsed);
  result.value = value ? std::move(*value) : json(json::value_t::discarded);
  return result;
}

std::expected<json, std::string> read_bounded_json(std::span<const std::uint8_t> text,
                                                   const RepeatedMemberSink& on_repeated) {
  // The JSON reader would skip a leading byte-order mark; it is not
  // whitespace, so such a text is not a JSON document.
  constexpr std::uint8_t kBom[] = {0xEF, 0xBB, 0xBF};
  if (text.size() >= 3 && std::equal(std::begin(kBom), std::end(kBom), text.begin())) {
    return std::unexpected(std::string("a byte-order mark before the value"));
  }
  BoundedBuilder builder(kMaxJsonNesting, TooDeep::Refuse, &on_repeated);
  return std::move(builder).finish(read_into(builder, text));
}

}  // namespace base

// Punycode encoding and decoding, following the steps and parameters of RFC 3492, section 6.
#include "base/punycode.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace base::punycode {
namespace {

constexpr uint32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700;
constexpr uint32_t kInitialBias = 72, kInitialN = 0x80;
constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();

uint32_t adapt(uint32_t delta, uint32_t points, bool first) {
  delta = first ? delta / kDamp : delta / 2;
  delta += delta / points;
  uint32_t k = 0;
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

char encode_digit(uint32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); }

std::optional<uint32_t> decode_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0') + 26;
  if (c >= 'a' && c <= 'z') return static_cast<uint32_t>(c - 'a');
  if (c >= 'A' && c <= 'Z') return static_cast<uint32_t>(c - 'A');
  return std::nullopt;
}

uint32_t threshold(uint32_t k, uint32_t bias) {
  if (k <= bias) return kTMin;
  if (k >= bias + kTMax) return kTMax;
  return k - bias;
}

// Counts at positions 0 to n - 1 (a Fenwick tree): range sums and the k-th counted position, each
// in O(log n), so that long labels take O(n log n) rather than the quadratic time of scanning the
// label for every code point (encoding) or inserting into it (decoding).
class PositionCounts {
 public:
  // All counts 0, or all 1.
  PositionCounts(std::size_t n, bool ones) : tree_(n + 1, 0) {
    if (ones)
      for (std::size_t i = 1; i <= n; ++i) tree_[i] = static_cast<uint32_t>(i & (~i + 1));
  }
  void add(std::size_t pos, int delta) {
    for (std::size_t i = pos + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += static_cast<uint32_t>(delta);
  }
  // The sum over [first, last).
  uint32_t sum(std::size_t first, std::size_t last) const { return prefix(last) - prefix(first); }
  // The position holding the k-th (from 0) count, for counts of 0 and 1.
  std::size_t find(uint32_t k) const {
    std::size_t pos = 0;
    std::size_t step = 1;
    while (step * 2 < tree_.size()) step *= 2;
    for (; step != 0; step /= 2) {
      if (pos + step < tree_.size() && tree_[pos + step] <= k) {
        pos += step;
        k -= tree_[pos];
      }
    }
    return pos;
  }

 private:
  uint32_t prefix(std::size_t end) const {
    uint32_t total = 0;
    for (std::size_t i = end; i > 0; i -= i & (~i + 1)) total += tree_[i];
    return total;
  }
  std::vector<uint32_t> tree_;
};

// Appends the variable-length integer `q` with the current bias.
void append_integer(uint32_t q, uint32_t bias, std::string& out) {
  for (uint32_t k = kBase;; k += kBase) {
    const uint32_t t = threshold(k, bias);
    if (q < t) break;
    out.push_back(encode_digit(t + (q - t) % (kBase - t)));
    q = (q - t) / (kBase - t);
  }
  out.push_back(encode_digit(q));
}

}  // namespace

std::optional<std::string> encode(std::u32string_view label) {
  if (label.size() >= kMax) return std::nullopt;
  std::string out;
  PositionCounts handled_at(label.size(), false);
  std::vector<std::pair<char32_t, uint32_t>> pending;  // the other code points, by value and position
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] < 0x80) {
      out.push_back(static_cast<char>(label[i]));
      handled_at.add(i, 1);
    } else {
      pending.emplace_back(label[i], static_cast<uint32_t>(i));
    }
  }
  std::sort(pending.begin(), pending.end());
  const auto basic = static_cast<uint32_t>(out.size());
  uint32_t handled = basic;
  if (basic > 0) out.push_back('-');
  uint32_t n = kInitialN, delta = 0, bias = kInitialBias;
  const auto add = [&delta](uint64_t amount) {
    if (amount > kMax - delta) return false;
    delta += static_cast<uint32_t>(amount);
    return true;
  };
  for (std::size_t next = 0; next < pending.size();) {
    // The smallest code point not yet handled, and each of its places in order: delta counts
    // the handled code points (all smaller) passed on the way.
    const char32_t m = pending[next].first;
    if (!add(uint64_t{m - n} * (handled + 1))) return std::nullopt;
    n = m;
    std::size_t from = 0;
    std::size_t end = next;
    for (; end < pending.size() && pending[end].first == m; ++end) {
      const uint32_t at = pending[end].second;
      if (!add(handled_at.sum(from, at))) return std::nullopt;
      append_integer(delta, bias, out);
      bias = adapt(delta, handled + 1, handled == basic);
      delta = 0;
      ++handled;
      from = at + 1;
    }
    if (!add(handled_at.sum(from, label.size())) || !add(1)) return std::nullopt;
    for (; next < end; ++next) handled_at.add(pending[next].second, 1);
    ++n;
  }
  return out;
}

std::optional<std::u32string> decode(std::string_view ascii) {
  const std::size_t delimiter = ascii.rfind('-');
  std::size_t in = 0;
  std::size_t basic = 0;
  if (delimiter != std::string_view::npos) {
    for (std::size_t i = 0; i < delimiter; ++i)
      if (static_cast<unsigned char>(ascii[i]) >= 0x80) return std::nullopt;
    basic = delimiter;
    in = delimiter + 1;
  }
  if (ascii.size() >= kMax) return std::nullopt;
  // First the code points and where each is inserted, which needs only the length so far.
  std::vector<std::pair<uint32_t, char32_t>> insertions;  // index, code point
  uint32_t n = kInitialN, i = 0, bias = kInitialBias;
  while (in < ascii.size()) {
    const uint32_t old_i = i;
    uint32_t w = 1;
    for (uint32_t k = kBase;; k += kBase) {
      if (in >= ascii.size()) return std::nullopt;
      const auto digit = decode_digit(ascii[in++]);
      if (!digit) return std::nullopt;
      if (*digit > (kMax - i) / w) return std::nullopt;
      i += *digit * w;
      const uint32_t t = threshold(k, bias);
      if (*digit < t) break;
      if (w > kMax / (kBase - t)) return std::nullopt;
      w *= kBase - t;
    }
    const auto length = static_cast<uint32_t>(basic + insertions.size() + 1);
    bias = adapt(i - old_i, length, old_i == 0);
    if (i / length > kMax - n) return std::nullopt;
    n += i / length;
    i %= length;
    if (n > 0x10FFFF) return std::nullopt;
    insertions.emplace_back(i, static_cast<char32_t>(n));
    ++i;
  }
  // Then every code point in its final place: the last inserted takes the free place its index
  // names, each earlier one the free place its index names among those left; the basic code
  // points fill what remains, in order.
  const std::size_t size = basic + insertions.size();
  std::u32string out(size, U'\0');
  PositionCounts free_at(size, true);
  for (std::size_t j = insertions.size(); j-- > 0;) {
    const std::size_t place = free_at.find(insertions[j].first);
    out[place] = insertions[j].second;
    free_at.add(place, -1);
  }
  for (std::size_t b = 0; b < basic; ++b) {
    const std::size_t place = free_at.find(0);
    out[place] = static_cast<unsigned char>(ascii[b]);
    free_at.add(place, -1);
  }
  return out;
}

}  // namespace base::punycode

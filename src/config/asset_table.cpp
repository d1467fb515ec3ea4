// The asset table's operations and the placeholder page that fills it.
#include "config/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

#include "embed/placeholder_page_br.embed.h"

namespace config {
namespace {

constexpr std::size_t kWorkingBufferSize = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

}  // namespace

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream) {
  Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(stream.size());
  std::uint8_t in_buffer[kWorkingBufferSize];
  std::uint8_t out_buffer[kWorkingBufferSize];
  std::size_t consumed = 0;
  std::size_t available_in = 0;
  const std::uint8_t* next_in = in_buffer;
  for (;;) {
    if (available_in == 0 && consumed < stream.size()) {
      const std::size_t chunk = std::min(kWorkingBufferSize, stream.size() - consumed);
      std::copy_n(stream.data() + consumed, chunk, in_buffer);
      consumed += chunk;
      available_in = chunk;
      next_in = in_buffer;
    }
    std::size_t available_out = kWorkingBufferSize;
    std::uint8_t* next_out = out_buffer;
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    out.insert(out.end(), out_buffer, next_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (consumed == stream.size()) return std::nullopt;  // the stream ends early
        continue;
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
  const std::span<const std::uint8_t>* stored = files_.find(key);
  if (stored == nullptr) return std::nullopt;
  return brotli_decompress(*stored);
}

std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> AssetTable::iterate() const {
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> out;
  out.reserve(files_.slots.size());
  for (const auto& slot : files_.slots) out.emplace_back(slot.key, slot.value);
  return out;
}

std::vector<CspHash> AssetTable::csp_hashes(std::string_view page_key) const {
  std::vector<CspHash> out(globalCspHashes_.begin(), globalCspHashes_.end());
  if (const std::span<const CspHash>* page = pageCspHashes_.find(page_key)) out.insert(out.end(), page->begin(), page->end());
  return out;
}

AssetTable make_asset_table() {
  static constexpr std::pair<std::uint32_t, std::uint32_t> kDisplacements[] = {{0, 0}};
  static const AssetTable::Files::Slot kSlots[] = {
      {"/index.html", std::span<const std::uint8_t>(embedded::placeholder_page_br())}};
  return AssetTable(AssetTable::Files{kDisplacements, kSlots, 0x6d69727661ULL}, {}, AssetTable::PageHashes{});
}

}  // namespace config

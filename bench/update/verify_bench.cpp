// Verifying a 256 MiB package: our minisign verification against the same
// decoding and checks done with libsodium alone (its base64 decoder,
// BLAKE2b-512 and Ed25519), so the ratio shows only our overhead.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "signing.h"
#include "update/signature.h"

namespace {

constexpr std::size_t kSize = std::size_t{256} << 20;

// Standard base64 to bytes with libsodium's decoder.
std::optional<std::string> sodium_decode(std::string_view text) {
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// Line `n` of a minisign file, without a final carriage return.
std::string_view line_of(std::string_view text, int n) {
  for (; n > 0; --n) {
    const std::size_t end = text.find('\n');
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  text = text.substr(0, text.find('\n'));
  if (text.ends_with('\r')) text.remove_suffix(1);
  return text;
}

// The whole check with libsodium alone: both files decoded from base64,
// the key and signature lines decoded and their tags and key ids checked,
// the package's BLAKE2b-512 digest verified, the global signature over
// signature and trusted comment verified, and the comment's version field
// compared with the announced version.
bool libsodium_verify(std::span<const std::uint8_t> package, std::string_view pubkey, std::string_view signature,
                      std::string_view version) {
  const auto key_file = sodium_decode(pubkey);
  if (!key_file) return false;
  const auto key = sodium_decode(line_of(*key_file, 1));
  if (!key || key->size() != 42 || (*key)[0] != 'E') return false;

  const auto sig_file = sodium_decode(signature);
  if (!sig_file) return false;
  const auto sig = sodium_decode(line_of(*sig_file, 1));
  if (!sig || sig->size() != 74 || sig->compare(0, 2, "ED") != 0) return false;
  constexpr std::string_view kPrefix = "trusted comment: ";
  const std::string_view comment_line = line_of(*sig_file, 2);
  if (!comment_line.starts_with(kPrefix)) return false;
  const std::string_view comment = comment_line.substr(kPrefix.size());
  const auto global = sodium_decode(line_of(*sig_file, 3));
  if (!global || global->size() != 64) return false;
  if (sig->compare(2, 8, *key, 2, 8) != 0) return false;

  const auto* key_bytes = reinterpret_cast<const unsigned char*>(key->data() + 10);
  const auto* sig_bytes = reinterpret_cast<const unsigned char*>(sig->data() + 10);
  unsigned char digest[64];
  crypto_generichash_state h;
  crypto_generichash_init(&h, nullptr, 0, sizeof digest);
  crypto_generichash_update(&h, package.data(), package.size());
  crypto_generichash_final(&h, digest, sizeof digest);
  if (crypto_sign_verify_detached(sig_bytes, digest, sizeof digest, key_bytes) != 0) return false;
  const std::string global_message = sig->substr(10, 64) + std::string(comment);
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(global_message.data()), global_message.size(),
                                  key_bytes) != 0) {
    return false;
  }
  const std::size_t field = comment.find("version:");
  return field != std::string_view::npos && comment.substr(field + 8, comment.find('\t', field) - field - 8) == version;
}

struct Fixture {
  Fixture() : package(kSize) {
    randombytes_buf(package.data(), package.size());
    const std::string_view view(reinterpret_cast<const char*>(package.data()), package.size());
    pubkey = signer.pubkey();
    signature = signer.sign(view, "0.2.3");
    // Both sides must accept the signature and refuse a tampered one.
    std::vector<std::uint8_t> head(package.begin(), package.begin() + 4096);
    const auto head_signature = signer.sign(std::string_view(reinterpret_cast<const char*>(head.data()), head.size()),
                                            "0.2.3");
    const bool agree = libsodium_verify(head, pubkey, head_signature, "0.2.3") &&
                       update::verify_package_signature(head, pubkey, head_signature, "0.2.3") &&
                       !libsodium_verify(head, pubkey, head_signature, "0.2.4");
    head[0] ^= 1;
    if (!agree || libsodium_verify(head, pubkey, head_signature, "0.2.3")) std::abort();
  }
  update::testing::TestSigner signer;
  std::vector<std::uint8_t> package;
  std::string pubkey, signature;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_VerifyPackageSignature(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    auto ok = update::verify_package_signature(f.package, f.pubkey, f.signature, "0.2.3");
    if (!ok) state.SkipWithError(ok.error().c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_LibsodiumAlone(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    const bool ok = libsodium_verify(f.package, f.pubkey, f.signature, "0.2.3");
    if (!ok) state.SkipWithError("libsodium refused the signature");
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

BENCHMARK(BM_VerifyPackageSignature)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_LibsodiumAlone)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace

BENCHMARK_MAIN();

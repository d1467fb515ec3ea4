// Verifying a 256 MiB package: our minisign verification against
// libsodium's BLAKE2b-512 plus Ed25519 alone on the same bytes.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <vector>

#include "signing.h"
#include "update/base64.h"
#include "update/signature.h"

namespace {

constexpr std::size_t kSize = std::size_t{256} << 20;

struct Fixture {
  Fixture() : package(kSize) {
    randombytes_buf(package.data(), package.size());
    const std::string_view view(reinterpret_cast<const char*>(package.data()), package.size());
    pubkey = signer.pubkey();
    signature = signer.sign(view, "0.2.3");
    // The raw key and signature for the libsodium-only baseline.
    const auto key_file = update::decode_base64(pubkey).value();
    const std::string key_text(key_file.begin(), key_file.end());
    raw_key = update::decode_base64(key_text.substr(key_text.find('\n') + 1, 56)).value();
    const auto sig_file = update::decode_base64(signature).value();
    const std::string sig_text(sig_file.begin(), sig_file.end());
    const auto l1 = sig_text.find('\n') + 1;
    raw_sig = update::decode_base64(sig_text.substr(l1, sig_text.find('\n', l1) - l1)).value();
  }
  update::testing::TestSigner signer;
  std::vector<std::uint8_t> package;
  std::string pubkey, signature;
  std::vector<std::uint8_t> raw_key, raw_sig;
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
    unsigned char digest[64];
    crypto_generichash_state h;
    crypto_generichash_init(&h, nullptr, 0, sizeof digest);
    crypto_generichash_update(&h, f.package.data(), f.package.size());
    crypto_generichash_final(&h, digest, sizeof digest);
    const int rc = crypto_sign_verify_detached(f.raw_sig.data() + 10, digest, sizeof digest, f.raw_key.data() + 10);
    benchmark::DoNotOptimize(rc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

BENCHMARK(BM_VerifyPackageSignature)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_LibsodiumAlone)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace

BENCHMARK_MAIN();

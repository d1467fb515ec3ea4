// Build-time tool: compresses one file into a Brotli stream (quality 11, 22-bit window).
#include <brotli/encode.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s INPUT OUTPUT\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<unsigned char> input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<unsigned char> output(BrotliEncoderMaxCompressedSize(input.size()) + 16);
  size_t size = output.size();
  if (!BrotliEncoderCompress(11, 22, BROTLI_MODE_TEXT, input.size(), input.data(), &size, output.data())) {
    std::fprintf(stderr, "compression failed\n");
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(output.data()), static_cast<std::streamsize>(size));
  return out ? 0 : 1;
}

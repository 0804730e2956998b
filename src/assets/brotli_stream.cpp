/*
 * Decodes a whole Brotli stream in one pass with the library's streaming decoder, draining each
 * call's output through a fixed 4,096-byte stack buffer into the result. The input is given in
 * full at the start, so a request for more input means the stream is cut short.
 */
#include "assets/brotli_stream.h"

#include <brotli/decode.h>

#include <cstdint>
#include <memory>

namespace orvel::assets {

std::optional<std::string> brotli_decompress(std::string_view stream) {
  constexpr std::size_t kStep = 4096;
  // The unique_ptr destroys the decoder on every return path, including the early ones inside the
  // loop.
  const std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;

  std::string out;
  auto next_in = reinterpret_cast<const std::uint8_t*>(stream.data());
  std::size_t available_in = stream.size();
  std::uint8_t step[kStep];
  for (;;) {
    std::uint8_t* next_out = step;
    std::size_t available_out = kStep;
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // Appended before the result is examined, so the bytes written by the final successful call
    // are kept.
    out.append(reinterpret_cast<const char*>(step), kStep - available_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Success with input left over means extra bytes after the stream, which counts as a
        // failure.
        if (available_in != 0) return std::nullopt;  // bytes after the end of the stream
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // the whole stream was given: it is truncated
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

}  // namespace orvel::assets

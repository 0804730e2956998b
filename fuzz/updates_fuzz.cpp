// Feeds arbitrary bytes to the readers of what the update feed sends: the
// manifest, the signature file and the public key text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "updates/manifest.h"
#include "updates/minisign.h"

using namespace orvel::updates;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 2) {
    case 0: {
      const auto value = nlohmann::json::parse(input, nullptr, false);
      if (value.is_discarded()) return 0;
      if (auto manifest = read_manifest(value)) (void)choose_download(*manifest);
      break;
    }
    default:
      (void)read_signature(input);
      (void)read_public_key(input);
      break;
  }
  return 0;
}

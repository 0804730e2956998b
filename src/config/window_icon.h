#pragma once
// The default window icon: the product's mark at 32 x 32 pixels.
#include <cstdint>
#include <span>

namespace orvel::config {

struct WindowIcon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> rgba;  // rows top first, 4 bytes per pixel (R, G, B, A)
};

// Drawn at build time from the same description as the page logo.
WindowIcon default_window_icon();

}  // namespace orvel::config

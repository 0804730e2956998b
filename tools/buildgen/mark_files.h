#pragma once
// The image files drawn from the product's mark.
#include <filesystem>
#include <string>
#include <vector>

namespace orvel::buildgen {

constexpr int kLogoSize = 256;
constexpr int kWindowIconSize = 32;

// C++ source defining `orvel::config::default_window_icon()` with the mark's
// pixels at 32 x 32.
void write_window_icon_source(const std::filesystem::path& out);

// The page logo (256 x 256 PNG) and, in each icons folder, a bundle's icons:
// 32x32.png, 128x128.png, 128x128@2x.png, icon.icns and icon.ico.
void write_mark_images(const std::filesystem::path& logo, const std::vector<std::filesystem::path>& icons_folders);

// True when each file (a PNG, .icns or .ico) holds exactly the mark's pixels
// at each size it contains; reports every difference on standard error.
bool check_mark_images(const std::vector<std::string>& files);

}  // namespace orvel::buildgen

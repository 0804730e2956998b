#pragma once
// Labels of the numbered windows: a stem, a hyphen and the next window number.
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/shell.h"

namespace orvel::windows {

inline constexpr std::string_view kPortalStem = "portal";
inline constexpr std::string_view kDocumentStem = "document";

// "<stem>-<number>" in decimal.
std::string window_label(std::string_view stem, std::uint64_t number);

// Takes the next number from the shell's one counter (shared by both stems);
// a number whose window fails to build is not used again.
std::string next_window_label(Shell& shell, std::string_view stem);

}  // namespace orvel::windows

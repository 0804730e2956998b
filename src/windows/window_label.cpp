/*
 * Builds numbered window labels such as "portal-3" from a stem and a number drawn from the shell's
 * counter.
 */
#include "windows/window_label.h"

namespace orvel::windows {

std::string window_label(std::string_view stem, std::uint64_t number) {
  std::string label(stem);
  label += '-';
  label += std::to_string(number);
  return label;
}

std::string next_window_label(Shell& shell, std::string_view stem) {
  return window_label(stem, shell.next_window_number());
}

}  // namespace orvel::windows

/*
 * Looks in /dev/dri for an entry whose name starts with "renderD"; a missing or unreadable folder
 * sets the error code and yields false.
 */
#include "platform/gtk/render_device.h"

#include <filesystem>
#include <string>

namespace orvel::platform::gtk {

bool has_render_node() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
  }
  return false;
}

}  // namespace orvel::platform::gtk

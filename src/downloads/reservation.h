#pragma once
// Reserving a free destination per download URL, and taking it back when the
// download ends: the webview reports the end by URL only, so the paths wait in
// the Shell's pending downloads, oldest first.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "shell/shell.h"
#include "common/guarded.h"
#include "downloads/file_name.h"

namespace orvel::downloads {

// False when the folder holds any entry at `candidate`, a symbolic link included
// even when it leads nowhere (an error of the test counts as nothing there), or
// when any pending download already holds `candidate`; true otherwise. The
// caller holds `pending` locked.
bool destination_available(const PendingDownloads& pending, const std::filesystem::path& candidate);

// Chooses `folder`/`name`, else `folder`/"stem (n).ext" for the first free n up
// to 9999, else the same with the process id untested, and queues the choice
// under `url_text`. One lock covers the search and the append, so two requests
// never get the same path.
std::filesystem::path reserve_destination(Guarded<PendingDownloads>& pending, const std::filesystem::path& folder,
                                          std::string_view name, const std::string& url_text);

// Removes and returns the oldest path reserved under `url_text`, if any. The
// URL's queue stays in the map even when it becomes empty.
std::optional<std::filesystem::path> take_back_reservation(Guarded<PendingDownloads>& pending,
                                                           const std::string& url_text);

}  // namespace orvel::downloads

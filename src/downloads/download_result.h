#pragma once
// Telling the user how a download ended: a sheet on the window that downloaded,
// waited for by a detached task so the webview's callback returns at once.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/app.h"
#include "platform/dialog.h"

namespace orvel::downloads {

inline constexpr std::string_view kRevealLabel = "Show in Finder";

struct DownloadResult {
  platform::MessageDialog dialog;  // fully prepared, parent included
  std::optional<std::filesystem::path> path;
  std::string reveal_label;  // the button that reveals the file
  bool succeeded = false;
};

// The file's name as the dialog shows it: the path's last component, or
// "The file" when there is no path or it has no last component.
std::string display_name(const std::optional<std::filesystem::path>& path);

// "Download complete" (information, OK and "Show in Finder") or "Download didn’t
// finish" (warning, a single OK), naming `name`, as a sheet on `parent_label`.
platform::MessageDialog download_result_dialog(bool succeeded, std::string_view name, std::string parent_label);

// Runs show_download_result detached on the shared runtime; nothing waits for it.
void spawn_download_result(platform::App& app, DownloadResult result);

// Shows the dialog and waits for the answer. Only "Show in Finder" after a
// success with a known path does more: the file, made canonical, is revealed in
// the file manager; a file that is gone by then is silently not revealed.
void show_download_result(platform::App& app, const DownloadResult& result);

}  // namespace orvel::downloads

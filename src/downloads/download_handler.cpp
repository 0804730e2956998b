/*
 * Routes each window's download events. A request is checked against the shell's policy, then gets
 * a cleaned, length-fitted name and a reserved free path in the prepared folder, keyed by the
 * URL's href in the shell's pending downloads. A finish takes that reservation back by the same
 * href and, if the window is still open, announces a success and hands the result dialog to a
 * detached task.
 */
#include "downloads/download_handler.h"

#include <variant>

#include "downloads/acceptance.h"
#include "downloads/download_folder.h"
#include "downloads/download_result.h"
#include "downloads/file_name.h"
#include "downloads/reservation.h"

namespace orvel::downloads {

namespace {

bool handle_request(Shell& shell, platform::App& app, platform::DownloadRequested& request) {
  // Returning here leaves the pending downloads unchanged for a refused request.
  if (!is_download_accepted(shell.policy, request.url)) return false;
  auto folder = prepare_download_folder(app.backend());
  auto name = fit_file_name(clean_file_name(request.destination), request.partial_suffix_bytes);
  request.destination = reserve_destination(shell.pending_downloads, folder, name, request.url.href());
  return true;
}

void handle_finish(Shell& shell, platform::App& app, const platform::Window& window,
                   const platform::DownloadFinished& finished) {
  // The reservation is taken back before the window check, so a closed window still frees it.
  auto reserved = take_back_reservation(shell.pending_downloads, finished.url.href());
  // The webview here does not say where it saved the file; when one does, its word counts.
  auto path = finished.path ? finished.path : std::move(reserved);

  // A closed window gets no sheet, and an unseen result is not announced either.
  if (!app.find_window(window.label())) return;

  if (finished.success && path) app.backend().announce_download_finished(path_text_lossy(*path));

  spawn_download_result(app, DownloadResult{
                                 .dialog = download_result_dialog(finished.success, display_name(path), window.label()),
                                 .path = std::move(path),
                                 .reveal_label = std::string(kRevealLabel),
                                 .succeeded = finished.success,
                             });
}

}  // namespace

bool handle_download(const std::shared_ptr<Shell>& shell, platform::App& app, platform::Window& window,
                     platform::DownloadEvent& event) {
  // Any event that is not a request is taken as a finish; std::get throws bad_variant_access if
  // the event holds neither.
  if (auto* request = std::get_if<platform::DownloadRequested>(&event)) return handle_request(*shell, app, *request);
  handle_finish(*shell, app, window, std::get<platform::DownloadFinished>(event));
  return true;
}

platform::DownloadHandler make_download_handler(platform::App& app, std::shared_ptr<Shell> shell) {
  // App is captured by reference, so it must outlive every window holding this handler; the Shell
  // is kept alive by the shared_ptr.
  return [&app, shell = std::move(shell)](platform::Window& window, platform::DownloadEvent& event) {
    return handle_download(shell, app, window, event);
  };
}

}  // namespace orvel::downloads

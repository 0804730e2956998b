#include "platform/gtk/download_signals.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/gtk/gtk_backend_impl.h"
#include "platform/gtk/gtk_web_window.h"

namespace orvel::platform::gtk {
namespace {

// What one download needs between its signals; owned by the download object.
struct DownloadState {
  GtkBackend* backend = nullptr;
  // Kept even after the window closes: the handler then still hears of the
  // end, finds no window by its label and only takes its reservation back.
  std::shared_ptr<GtkWebWindow> window;
  std::optional<url::Url> url;
  bool refused = false;
  bool failed = false;
};

std::optional<url::Url> download_url(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!uri) return std::nullopt;
  auto parsed = url::Url::parse(uri);
  if (!parsed) return std::nullopt;
  return *parsed;
}

// WebKit writes a download into the destination's name with this appended and
// renames the file when the download has ended.
constexpr std::string_view kPartialSuffix = ".wkdownload";

// What WebKit would propose: the suggested name in the user's download folder.
// Only the name's last component counts; when it cannot name a file (nothing,
// "." or "..") the proposal has no name at all, rather than ending in the
// folder's own name, and the shell's naming gives it its fallback name.
std::filesystem::path proposed_destination(const std::filesystem::path& folder, const gchar* suggested_name) {
  std::string_view name = suggested_name ? suggested_name : "";
  name.remove_prefix(name.rfind('/') + 1);  // npos + 1 keeps all of it
  if (name.empty() || name == "." || name == "..") return {};
  return folder / std::string(name);
}

void refuse(DownloadState& state, WebKitDownload* download) {
  state.refused = true;
  webkit_download_cancel(download);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_name, gpointer data) {
  auto& state = *static_cast<DownloadState*>(data);
  if (!state.url || !state.window->download_handler()) {
    refuse(state, download);
    return TRUE;
  }
  std::filesystem::path folder = state.backend->downloads_folder().value_or(std::filesystem::path(g_get_home_dir()) /
                                                                            "Downloads");
  DownloadEvent event =
      DownloadRequested{*state.url, proposed_destination(folder, suggested_name), kPartialSuffix.size()};
  auto keep_alive = state.window;
  if (!state.window->download_handler()(*state.window, event)) {
    refuse(state, download);
    return TRUE;
  }
  const auto& destination = std::get<DownloadRequested>(event).destination;
  gchar* destination_uri = g_filename_to_uri(destination.c_str(), nullptr, nullptr);
  if (!destination_uri) {
    refuse(state, download);
    return TRUE;
  }
  webkit_download_set_destination(download, destination_uri);
  g_free(destination_uri);
  return TRUE;
}

void on_failed(WebKitDownload*, GError*, gpointer data) { static_cast<DownloadState*>(data)->failed = true; }

// WebKit reports a body that ended before its announced length (the server
// closed the connection early) as a finished download; it is a failure.
// The announced length counts the bytes as sent, WebKit counts them after
// undoing a content coding (gzip): only an uncoded body can be measured by it.
// A chunked body announces no length. WebKit fails one cut inside a chunk by
// itself, but takes a cut between two chunks for the end of the body and
// reports it exactly as a whole body, so such a cut cannot be told here.
bool cut_short(WebKitDownload* download) {
  WebKitURIResponse* response = webkit_download_get_response(download);
  if (!response) return false;
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  const char* coding = headers ? soup_message_headers_get_list(headers, "Content-Encoding") : nullptr;
  if (coding && g_ascii_strcasecmp(coding, "identity") != 0) return false;
  guint64 announced = webkit_uri_response_get_content_length(response);
  return announced > 0 && webkit_download_get_received_data_length(download) < announced;
}

// WebKit emits "finished" after "failed" too, so the end is reported here once.
void on_finished(WebKitDownload* download, gpointer data) {
  auto& state = *static_cast<DownloadState*>(data);
  if (state.refused || !state.url || !state.window->download_handler()) return;
  std::optional<std::filesystem::path> path;
  if (const char* destination = webkit_download_get_destination(download)) {
    if (gchar* file = g_filename_from_uri(destination, nullptr, nullptr)) {
      path = std::filesystem::path(file);
      g_free(file);
    }
  }
  if (!state.failed && cut_short(download)) {
    state.failed = true;
    // What arrived is not the file; nothing is left under its name.
    std::error_code ignored;
    if (path) std::filesystem::remove(*path, ignored);
  }
  DownloadEvent event = DownloadFinished{*state.url, path, !state.failed};
  auto keep_alive = state.window;
  state.window->download_handler()(*state.window, event);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto& backend = *static_cast<GtkBackend*>(data);
  auto window = backend.window_for_view(webkit_download_get_web_view(download));
  // A download that no window of the shell asked for has nobody to accept it.
  if (!window) {
    webkit_download_cancel(download);
    return;
  }
  auto* state = new DownloadState{&backend, std::move(window), download_url(download)};
  g_object_set_data_full(G_OBJECT(download), "orvel-download-state", state,
                         [](gpointer p) { delete static_cast<DownloadState*>(p); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), state);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), state);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), state);
}

}  // namespace

void connect_download_signals(GtkBackend& backend, WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), &backend);
}

}  // namespace orvel::platform::gtk

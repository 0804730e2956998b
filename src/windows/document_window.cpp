#include "windows/document_window.h"

#include "downloads/download_handler.h"
#include "navigation/navigation_handlers.h"
#include "windows/page_process_recovery.h"
#include "windows/user_agent.h"
#include "windows/window_label.h"

namespace orvel::windows {

std::string document_window_title(const Shell& shell) {
  return "Document \u2014 " + shell.selected_flavour.productName;
}

void open_document_window(platform::App& app, const std::shared_ptr<Shell>& shell, const url::Url& url) {
  DocumentWindowRequest request{
      .label = next_window_label(*shell, kDocumentStem),
      .document_url = url,
      .title = document_window_title(*shell),
      .user_agent = user_agent(shell->app_version),
      .app = &app,
      .shell = shell,
  };
  spawn_document_window_task(std::move(request));
}

void spawn_document_window_task(DocumentWindowRequest request) {
  auto& runtime = request.app->runtime();
  runtime.spawn([request = std::move(request)] { build_document_window(request); });
}

void build_document_window(const DocumentWindowRequest& request) {
  platform::App& app = *request.app;
  const std::shared_ptr<Shell>& shell = request.shell;

  platform::WindowSpec spec;
  spec.label = request.label;
  spec.first_url = platform::FirstUrl::external(request.document_url);
  spec.title = request.title;
  spec.inner_size = kDocumentSize;
  spec.min_inner_size = kDocumentMinSize;
  // A document is only read: dropped files stay with the window layer and the
  // page gets no clipboard access beyond the webview's default.
  spec.link_previews = false;
  spec.user_agent = request.user_agent;

  spec.on_navigation = [&app, shell](const url::Url& target) {
    return navigation::decide_navigation(app, shell, target, /*document_mode=*/true);
  };
  spec.on_new_window = [&app, shell](const url::Url& target, platform::NewWindowRequest new_window) {
    return navigation::handle_new_window(app, shell, target, std::move(new_window));
  };
  // No page-load handler: the portal's zoom is not applied to documents.
  spec.on_download = downloads::make_download_handler(app, shell);
  spec.on_page_process_ended = document_page_process_handler(app);

  // On success the window lives on with the window layer; on failure nothing is shown.
  (void)app.build_window(std::move(spec));
}

}  // namespace orvel::windows

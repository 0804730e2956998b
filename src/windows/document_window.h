#pragma once
// Document windows: signed document links open in a window of their own, built
// by a detached task so that the handler that asked never waits.
#include <memory>
#include <string>

#include "shell/shell.h"
#include "platform/app.h"
#include "url/url.h"

namespace orvel::windows {

inline constexpr platform::LogicalSize kDocumentSize{1000, 800};
inline constexpr platform::LogicalSize kDocumentMinSize{480, 360};

// Everything the task needs to build one document window.
struct DocumentWindowRequest {
  std::string label;
  url::Url document_url;
  std::string title;
  std::string user_agent;
  platform::App* app;
  std::shared_ptr<Shell> shell;
};

// "Document — <product name>", with an em dash.
std::string document_window_title(const Shell& shell);

// Numbers and describes a document window on `url` and leaves the building to a
// detached task on the shared runtime. Never fails and never waits.
void open_document_window(platform::App& app, const std::shared_ptr<Shell>& shell, const url::Url& url);

// Puts build_document_window with `request` on the shared runtime; nobody waits for it.
void spawn_document_window_task(DocumentWindowRequest request);

// The task body, on a worker thread: builds the window on the main thread and
// waits for it. A failed build ends the task without a window or a message.
void build_document_window(const DocumentWindowRequest& request);

}  // namespace orvel::windows

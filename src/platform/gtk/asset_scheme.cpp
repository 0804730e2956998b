/*
 * Serves the internal asset scheme to WebKit. register_asset_scheme hooks on_request into a web
 * context. on_request finds the origin of the requesting view's window, retains the request and
 * hands the URI to the asset server on the app's runtime. The answer is posted back to the main
 * thread, where finish turns its status, headers and body into WebKit's response. The retained
 * request moves through both lambdas, so it stays alive until finish replies.
 */
#include "platform/gtk/asset_scheme.h"

#include <libsoup/soup.h>

#include <string>

#include "assets/internal_scheme.h"
#include "assets/serve.h"
#include "config/context.h"
#include "platform/gtk/gobject_ref.h"
#include "platform/gtk/gtk_backend_impl.h"
#include "platform/gtk/gtk_web_window.h"

namespace orvel::platform::gtk {
namespace {

void finish(WebKitURISchemeRequest* request, const assets::AssetResponse& answer) {
  // The body is copied because the answer is destroyed once the posted job returns; the stream
  // frees the copy with g_free.
  gpointer body = g_memdup2(answer.body.data(), answer.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_data(body, static_cast<gssize>(answer.body.size()), g_free);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (auto& [name, value] : answer.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  // Content-Type is also set on the response itself, but only when the answer carries one.
  if (auto type = answer.header("Content-Type"); !type.empty()) {
    webkit_uri_scheme_response_set_content_type(response, std::string(type).c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& backend = *static_cast<GtkBackend*>(data);
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  auto window = backend.window_for_view(webkit_uri_scheme_request_get_web_view(request));
  // A view of no known window (for example the warm-up view) gets the origin "null" for the asset
  // server's checks.
  std::string origin = window ? window->origin() : "null";
  auto pending = GObjectRef<WebKitURISchemeRequest>::retain(request);
  App& app = backend.app();
  app.runtime().spawn([&app, &backend, uri = std::move(uri), origin = std::move(origin),
                       pending = std::move(pending)]() mutable {
    auto answer = assets::serve_asset(app.context().assets, app.context().config.content_security_policy, uri, origin);
    // WebKit objects are touched on the main thread only, the last reference included.
    backend.post([pending = std::move(pending), answer = std::move(answer)] { finish(pending.get(), answer); });
  });
}

}  // namespace

void register_asset_scheme(GtkBackend& backend, WebKitWebContext* context) {
  std::string scheme(assets::kInternalScheme);
  // The backend is passed without a destroy notify, so it must outlive every request the context
  // sends here.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request, &backend, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace orvel::platform::gtk

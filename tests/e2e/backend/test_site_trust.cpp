/*
 * Routes WebKit's https traffic through the test server, acting as a custom proxy, and trusts the
 * server's PEM certificate for the site's host. reach_through has to run before any https load is
 * made on the context, and it fails only when the PEM does not parse. stop_reaching_through puts
 * the proxy mode back to the default, but it leaves the certificate exception in place.
 */
#include "test_site_trust.h"

#include <string>
#include <string_view>

namespace orvel::testing {

Result<void> reach_through(WebKitWebContext* context, const LocalHttpServer& site) {
  // The settings have no default proxy and no hosts to ignore, so only the https scheme gets a
  // proxy and every other scheme goes straight out.
  WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(nullptr, nullptr);
  webkit_network_proxy_settings_add_proxy_for_scheme(proxy, "https", site.proxy_uri().c_str());
  webkit_website_data_manager_set_network_proxy_settings(webkit_web_context_get_website_data_manager(context),
                                                         WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
  webkit_network_proxy_settings_free(proxy);
  GError* error = nullptr;
  GTlsCertificate* certificate = g_tls_certificate_new_from_pem(site.certificate_pem().c_str(), -1, &error);
  // A parse failure can leave `error` null, so the message falls back to fixed text before the
  // error is cleared.
  if (!certificate) {
    std::string message = error ? error->message : "no certificate";
    g_clear_error(&error);
    return fail("the test site's certificate: " + message);
  }
  const std::string host = site.origin().substr(std::string_view("https://").size());
  webkit_web_context_allow_tls_certificate_for_host(context, certificate, host.c_str());
  g_object_unref(certificate);
  return {};
}

void stop_reaching_through(WebKitWebContext* context) {
  webkit_website_data_manager_set_network_proxy_settings(webkit_web_context_get_website_data_manager(context),
                                                         WEBKIT_NETWORK_PROXY_MODE_DEFAULT, nullptr);
}

}  // namespace orvel::testing

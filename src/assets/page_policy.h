#pragma once
// The Content-Security-Policy header of an HTML page of the built-in page,
// with fresh nonces for the page's nonce placeholders.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "config/content_security_policy.h"

namespace orvel::assets {

// Placeholders a page may carry where a script or style element needs the
// nonce of its response (e.g. <script nonce="__ORVEL_SCRIPT_NONCE__">).
constexpr std::string_view kScriptNoncePlaceholder = "__ORVEL_SCRIPT_NONCE__";
constexpr std::string_view kStyleNoncePlaceholder = "__ORVEL_STYLE_NONCE__";

// A fresh unsigned 64-bit number from the system's entropy source.
using NonceSource = std::function<std::uint64_t()>;
std::uint64_t entropy_nonce();

// Replaces every placeholder in `page` with a fresh nonce and returns the
// header text: the configured directives, with `script-src` and `style-src`
// extended by 'self', one 'nonce-N' per replaced placeholder in page order,
// then the digests, whenever there is a nonce or a digest for them. The
// directives are written in the policy map's own order.
std::string page_policy_header(const config::ContentSecurityPolicy& configured, std::string& page,
                               std::span<const std::string_view> global_script_digests,
                               std::span<const std::string_view> page_script_digests,
                               const NonceSource& nonce = entropy_nonce);

}  // namespace orvel::assets

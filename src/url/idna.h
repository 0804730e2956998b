#pragma once
// International domain names to their ASCII form.
#include <string>
#include <string_view>

namespace orvel::url {

// Runs UTS #46 ToASCII the way the URL Standard's "domain to ASCII" does
// (non-transitional processing, bidi and joiner checks, no STD3 rules, no
// hyphen or DNS length checks) on a UTF-8 domain and appends the result.
// Returns false, with `out` as it was, when the domain is not a valid
// international domain name. Safe to call from any thread.
bool append_domain_to_ascii(std::string& out, std::string_view domain);

}  // namespace orvel::url

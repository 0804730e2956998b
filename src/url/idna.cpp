#include "url/idna.h"

#include <unicode/uidna.h>

#include <cstdint>
#include <limits>

namespace orvel::url {
namespace {

// ICU has no switches for CheckHyphens or VerifyDnsLength: it always reports
// these, and "domain to ASCII" turns both checks off.
constexpr std::uint32_t kErrorsNotChecked = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                            UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                            UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// The engine converts hosts with the same ICU, so both read every host alike.
// The service object is immutable and safe for concurrent use; it is opened on
// the first international domain and kept for the life of the process, as a
// URL may be parsed on any thread until the very end. Null when ICU cannot
// open it (its data missing), and every international domain then fails.
const UIDNA* uts46() {
  static const UIDNA* const service = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna =
        uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status);
    if (U_FAILURE(status)) {
      uidna_close(idna);
      return static_cast<UIDNA*>(nullptr);
    }
    return idna;
  }();
  return service;
}

}  // namespace

bool append_domain_to_ascii(std::string& out, std::string_view domain) {
  const UIDNA* idna = uts46();
  constexpr std::size_t kMaxInput = std::numeric_limits<std::int32_t>::max() - 32;  // ICU counts in int32_t
  if (idna == nullptr || domain.size() > kMaxInput) return false;

  const std::size_t start = out.size();
  // The ASCII form of a usual domain is barely longer than its UTF-8; mapping
  // can lengthen it several times, and then a second call gets the exact size.
  std::size_t capacity = domain.size() + 32;
  for (int attempt = 0; attempt < 2; ++attempt) {
    out.resize(start + capacity);
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const std::int32_t length =
        uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<std::int32_t>(domain.size()), out.data() + start,
                               static_cast<std::int32_t>(capacity), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      capacity = static_cast<std::size_t>(length);
      continue;
    }
    if (U_FAILURE(status) || (info.errors & ~kErrorsNotChecked) != 0) break;
    out.resize(start + static_cast<std::size_t>(length));
    return true;
  }
  out.resize(start);
  return false;
}

}  // namespace orvel::url

#include "url/idna.h"

#include <idn2.h>

#include <cstdlib>
#include <memory>

#include "url/percent_encoding.h"

namespace orvel::url {
namespace {

struct Idn2Free {
  void operator()(char* p) const { idn2_free(p); }
};

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool starts_with_ace_prefix(std::string_view label) {
  return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
         label[2] == '-' && label[3] == '-';
}

// Length of the label separator at text[pos] ("." and the three other full
// stops UTS #46 maps to it), or 0.
std::size_t separator_length(std::string_view text, std::size_t pos) {
  if (text[pos] == '.') return 1;
  const std::string_view rest = text.substr(pos);
  for (std::string_view stop : {std::string_view("\xE3\x80\x82"), std::string_view("\xEF\xBC\x8E"),
                                std::string_view("\xEF\xBD\xA1")}) {
    if (rest.substr(0, stop.size()) == stop) return stop.size();
  }
  return 0;
}

bool append_label_via_idn2(std::string& out, std::string_view label) {
  const std::string terminated(label);
  char* raw = nullptr;
  const int rc = idn2_to_ascii_8z(terminated.c_str(), &raw, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
  std::unique_ptr<char, Idn2Free> result(raw);
  if (rc != IDN2_OK || !result) return false;
  for (const char* p = result.get(); *p != '\0'; ++p) out.push_back(ascii_lower(*p));
  return true;
}

}  // namespace

bool append_domain_to_ascii(std::string& out, std::string_view domain) {
  // libidn2 follows IDNA2008 on top of the UTS #46 mapping, which adds checks
  // the URL Standard turns off (hyphens, label and domain length). Those checks
  // can only bite ASCII labels that need no conversion, so labels are handled
  // one by one and ASCII ones are only lowered; an ASCII label with the ACE
  // prefix is still checked to be valid Punycode of a valid label.
  std::size_t label_start = 0;
  for (std::size_t i = 0;; ++i) {
    const std::size_t sep = i < domain.size() ? separator_length(domain, i) : 0;
    if (i < domain.size() && sep == 0) continue;
    const std::string_view label = domain.substr(label_start, i - label_start);
    if (is_ascii(label)) {
      if (starts_with_ace_prefix(label)) {
        if (!append_label_via_idn2(out, label)) return false;
      } else {
        for (char c : label) out.push_back(ascii_lower(c));
      }
    } else if (!append_label_via_idn2(out, label)) {
      return false;
    }
    if (i >= domain.size()) break;
    out.push_back('.');
    i += sep - 1;
    label_start = i + 1;
  }
  return true;
}

}  // namespace orvel::url

/*
 * Builds the text of the update dialogs by joining paragraphs with one blank line between them,
 * English first and Bengali after it. The four message builders only concatenate. notes_part
 * decides whether release notes are worth showing: it decodes them as UTF-8 and tests each code
 * point against Unicode White_Space. The part it returns is appended straight after the English
 * sentence of new_version_message, so the notes become part of the English paragraph.
 */
#include "updates/update_texts.h"

#include <cstdint>

namespace orvel::updates {
namespace {

// A separator goes in only once the text is non-empty, so an empty first part adds nothing: {"",
// "b"} gives "b", while {"a", "", "b"} gives "a", four newlines, then "b".
std::string paragraphs(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) {
    if (!text.empty()) text += "\n\n";
    text += part;
  }
  return text;
}

// Decodes one UTF-8 sequence at `i`; an invalid byte is taken as itself so
// that it never counts as white space.
std::uint32_t next_code_point(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(i);
  // A lead byte 0xxxxxxx gives one byte, 110xxxxx two, 1110xxxx three and 11110xxx four.
  // Continuation bytes and 0xF8 to 0xFF give 0 and are invalid. For example, 0xE2 >> 4 is 0xE, so
  // three bytes.
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  // On failure only one byte is consumed, so the next byte is read afresh as a possible lead.
  if (length == 0 || i + length > text.size()) {
    ++i;
    return 0xFFFD;
  }
  // Keeps the lead's payload bits. For length 3, 0x7F >> 3 is 0x0F, the low four bits; for length
  // 2 it is 0x1F, and for length 4 it is 0x07.
  std::uint32_t point = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    point = (point << 6) | (byte(i + k) & 0x3F);
  }
  i += length;
  return point;
}

// The White_Space property of Unicode.
bool is_unicode_white_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool only_white_space(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    // Empty text passes the loop untouched and counts as white space, so empty notes are dropped.
    if (!is_unicode_white_space(next_code_point(text, i))) return false;
  }
  return true;
}

}  // namespace

std::string check_failed_message() {
  return paragraphs({"Check your internet connection and try again.",
                     "আপডেট যাচাই করা যায়নি। ইন্টারনেট সংযোগ দেখে আবার চেষ্টা করুন।"});
}

std::string up_to_date_message(std::string_view product, std::string_view version) {
  const std::string english = std::string(product) + " " + std::string(version) + " is the latest version.";
  return paragraphs({english, "আপনি সর্বশেষ সংস্করণ ব্যবহার করছেন।"});
}

std::string new_version_message(std::string_view product, std::string_view offered, std::string_view current,
                                std::string_view notes) {
  // `notes` follows the period directly, so it must be empty or start with its own blank line,
  // which is what notes_part returns.
  const std::string english = std::string(product) + " " + std::string(offered) + " is available \u2014 you have " +
                              std::string(current) + "." + std::string(notes);
  return paragraphs({english, "The app restarts to finish; the portal keeps your sign-in.",
                     "নতুন সংস্করণ এসেছে। আপডেট শেষ করতে অ্যাপটি আবার চালু হবে।"});
}

std::string not_installed_message(std::string_view product, std::string_view current) {
  const std::string english = std::string(product) + " " + std::string(current) + " keeps working. Please try again later.";
  return paragraphs({english, "আপডেট ইনস্টল করা যায়নি। বর্তমান সংস্করণটি চালু থাকবে; পরে আবার চেষ্টা করুন।"});
}

std::string notes_part(const std::optional<std::string>& notes) {
  // Absent notes, empty notes, and notes made only of White_Space such as tabs, line breaks or
  // U+3000 give no part. Any other notes are kept byte for byte, including their leading and
  // trailing white space.
  if (!notes || only_white_space(*notes)) return {};
  return "\n\n" + *notes;
}

}  // namespace orvel::updates

/*
 * Builds and parses the one message a second launch sends, and derives the socket path from an
 * identifier. decode_hand_off splits at the first double zero byte what encode_hand_off joins
 * there, then splits the rest at single zero bytes.
 */
#include "single_instance/hand_off_message.h"

#include "common/utf8.h"
#include "url/percent_encoding.h"

namespace orvel::single_instance {

std::string encode_hand_off(std::string_view working_directory, const std::vector<std::string>& arguments) {
  std::string message;
  // An invalid directory is left out, not repaired, so the message still begins with the divider
  // and the receiver sees an empty directory.
  if (is_valid_utf8(working_directory)) message.append(working_directory);
  message.append(2, '\0');
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) message.push_back('\0');
    url::append_utf8_repaired(message, arguments[i]);
  }
  return message;
}

std::optional<HandOff> decode_hand_off(std::string_view bytes) {
  if (!is_valid_utf8(bytes)) return std::nullopt;
  HandOff hand_off;
  std::string_view argument_text;
  // Without a divider the bytes are ignored: the directory stays empty and the loop below yields
  // one empty argument.
  if (auto divider = bytes.find(std::string_view("\0\0", 2)); divider != std::string_view::npos) {
    hand_off.working_directory = std::string(bytes.substr(0, divider));
    argument_text = bytes.substr(divider + 2);
  }
  // Every piece between zero bytes is an argument, empty ones included, so an
  // empty argument text is one empty argument.
  for (;;) {
    auto zero = argument_text.find('\0');
    hand_off.arguments.emplace_back(argument_text.substr(0, zero));
    if (zero == std::string_view::npos) break;
    argument_text.remove_prefix(zero + 1);
  }
  return hand_off;
}

std::string socket_path(std::string_view identifier, std::string_view folder) {
  std::string path(folder);
  // The folder is prefixed as given, so it needs its trailing slash; "a.b-c" in "/tmp/" gives
  // "/tmp/a_b_c_si.sock".
  for (char c : identifier) path.push_back(c == '.' || c == '-' ? '_' : c);
  path += "_si.sock";
  return path;
}

}  // namespace orvel::single_instance

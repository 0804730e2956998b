#pragma once
// The one message a second launch sends to the running instance: its working
// directory, two zero bytes, then its arguments separated by single zero bytes.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvel::single_instance {

struct HandOff {
  std::string working_directory;
  std::vector<std::string> arguments;
  friend bool operator==(const HandOff&, const HandOff&) = default;
};

// The texts must be UTF-8; an invalid working directory is sent empty and
// invalid sequences in arguments are replaced by U+FFFD.
std::string encode_hand_off(std::string_view working_directory, const std::vector<std::string>& arguments);

// nullopt when the bytes are not valid UTF-8; without the 0x00 0x00 divider
// the directory and the argument text are both empty.
std::optional<HandOff> decode_hand_off(std::string_view bytes);

// "/tmp/" + the identifier with "." and "-" turned into "_" + "_si.sock"; tests
// name a folder of their own in place of "/tmp/".
std::string socket_path(std::string_view identifier, std::string_view folder = "/tmp/");

}  // namespace orvel::single_instance

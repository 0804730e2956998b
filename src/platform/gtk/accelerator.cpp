/*
 * Turns a shortcut text such as "CmdOrCtrl+Shift+P" into a GTK accelerator string. gtk_accelerator
 * splits the text on "+", maps every token but the last through modifier to a bracketed GTK
 * modifier and the last through key_name to a GDK key name, joins them, and has GTK parse the
 * result as a final check. Both lookups ignore ASCII case, and the first failure ends the
 * conversion with an error.
 */
#include "platform/gtk/accelerator.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvel::platform::gtk {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

std::optional<std::string_view> modifier(std::string_view token) {
  // Several spellings share one GTK modifier; names are compared after lowercasing, so "Ctrl" and
  // "CTRL" both give "<Control>".
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kModifiers{{
      {"cmdorctrl", "<Primary>"},
      {"commandorcontrol", "<Primary>"},
      {"ctrl", "<Control>"},
      {"control", "<Control>"},
      {"shift", "<Shift>"},
      {"alt", "<Alt>"},
      {"option", "<Alt>"},
      {"super", "<Super>"},
      {"cmd", "<Super>"},
      {"command", "<Super>"},
      {"meta", "<Super>"},
  }};
  auto name = lower(token);
  for (auto& [text, gtk] : kModifiers) {
    if (name == text) return gtk;
  }
  return std::nullopt;
}

std::optional<std::string> key_name(std::string_view token) {
  // A one-character key is lowercased first, so "Ctrl+A" and "Ctrl+a" give the same accelerator;
  // only printable ASCII is accepted, and GDK supplies the key's name.
  if (token.size() == 1) {
    auto c = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(token[0])));
    if (c < 0x20 || c > 0x7e) return std::nullopt;
    const char* name = gdk_keyval_name(gdk_unicode_to_keyval(c));
    if (!name) return std::nullopt;
    return std::string(name);
  }
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kNamed{{
      {"enter", "Return"},
      {"return", "Return"},
      {"escape", "Escape"},
      {"esc", "Escape"},
      {"space", "space"},
      {"tab", "Tab"},
      {"backspace", "BackSpace"},
      {"delete", "Delete"},
      {"plus", "plus"},
      {"up", "Up"},
      {"down", "Down"},
      {"left", "Left"},
      {"right", "Right"},
      {"home", "Home"},
      {"end", "End"},
      {"pageup", "Page_Up"},
  }};
  auto name = lower(token);
  for (auto& [text, gtk] : kNamed) {
    if (name == text) return std::string(gtk);
  }
  if (name == "pagedown") return std::string("Page_Down");
  // "f" followed only by digits names a function key, accepted for F1 to F24.
  if (name.size() >= 2 && name[0] == 'f' && std::all_of(name.begin() + 1, name.end(), ::isdigit)) {
    int number = std::stoi(name.substr(1));
    if (number >= 1 && number <= 24) return "F" + std::to_string(number);
  }
  return std::nullopt;
}

}  // namespace

Result<std::string> gtk_accelerator(std::string_view shortcut) {
  // The key itself may be "+", so it is whatever follows the last separating "+".
  std::vector<std::string_view> tokens;
  std::size_t start = 0;
  // For "Ctrl+Shift++" the tokens are "Ctrl" and "Shift", then the "+" found right at start with
  // nothing after it becomes the key itself.
  while (start <= shortcut.size()) {
    auto plus = shortcut.find('+', start);
    if (plus == start && plus + 1 == shortcut.size()) {  // trailing "+" key
      tokens.push_back(shortcut.substr(plus, 1));
      break;
    }
    if (plus == std::string_view::npos) {
      tokens.push_back(shortcut.substr(start));
      break;
    }
    tokens.push_back(shortcut.substr(start, plus - start));
    start = plus + 1;
  }
  // "Ctrl+" leaves an empty last token, so it fails here as having no key.
  if (tokens.empty() || tokens.back().empty()) return fail("a shortcut needs a key: " + std::string(shortcut));

  std::string accelerator;
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    auto gtk = modifier(tokens[i]);
    if (!gtk) return fail("unknown modifier in shortcut: " + std::string(shortcut));
    accelerator += *gtk;
  }
  auto key = key_name(tokens.back());
  if (!key) return fail("unknown key in shortcut: " + std::string(shortcut));
  accelerator += *key;

  // keyval starts at 0 so that a string gtk_accelerator_parse cannot read is still seen as
  // rejected.
  guint keyval = 0;
  GdkModifierType modifiers{};
  gtk_accelerator_parse(accelerator.c_str(), &keyval, &modifiers);
  if (keyval == 0) return fail("GTK does not accept the shortcut: " + std::string(shortcut));
  return accelerator;
}

}  // namespace orvel::platform::gtk

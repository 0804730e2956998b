#pragma once
#include <optional>
#include <string>
#include <utility>

namespace orvel::platform {

enum class DialogLevel { Info, Warning };

// A system alert: one OK button, or two buttons of the program's own (the first
// is the default). Shown as a sheet on the window labelled `parent_label` when
// that window exists, free-standing otherwise.
struct MessageDialog {
  std::string title;
  std::string message;
  DialogLevel level = DialogLevel::Info;
  std::optional<std::pair<std::string, std::string>> buttons;
  std::optional<std::string> parent_label;
};

// OK for the single OK button, the label of an own button, or Cancel for any
// other ending (Escape, closing the alert).
struct DialogAnswer {
  enum class Kind { Ok, Cancel, Button };
  Kind kind = Kind::Cancel;
  std::string label;
  static DialogAnswer ok() { return {Kind::Ok, "OK"}; }
  static DialogAnswer cancel() { return {Kind::Cancel, "Cancel"}; }
  static DialogAnswer button(std::string label) { return {Kind::Button, std::move(label)}; }
};

}  // namespace orvel::platform

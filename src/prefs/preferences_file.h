#pragma once
// preferences.json in the data folder: the remembered zoom factor, nothing else.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvel {
class Shell;
}

namespace orvel::prefs {

inline constexpr std::string_view kPreferencesFileName = "preferences.json";

// The zoom a file's text gives: its "zoom" member clamped to [0.5, 2.0], or 1.0
// whenever the text is not exactly a JSON object with one numeric "zoom".
double parse_preferences(std::string_view text);

// The file's bytes for `zoom`: "{\n  \"zoom\": 1.1\n}".
std::string preferences_text(double zoom);

// Never fails: no data folder, no file, something other than a file there
// (a FIFO is not waited for) or a damaged or oversized file all give 1.0.
double read_preferences(const std::optional<std::filesystem::path>& data_folder);
// The data folder of the running edition (named by its bundle identifier),
// after the file, if earlier builds kept it elsewhere, has been brought over.
double read_preferences(const Shell& shell);

// Creates the data folder when missing and replaces the file whole, so that it
// holds the old factor or the new one at every moment; failures are silent.
void write_preferences(const std::optional<std::filesystem::path>& data_folder, double zoom);
void write_preferences(const Shell& shell, double zoom);

}  // namespace orvel::prefs

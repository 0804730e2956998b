/*
 * Reads and writes the zoom factor kept in preferences.json. parse_preferences streams the text
 * through PreferencesReader, which tracks nesting depth and keeps only the number after a
 * top-level "zoom" key, then clamps it to the zoom table's range. preferences_text writes a factor
 * back as a JSON number through number_text. The Shell overloads pick the folder from the selected
 * flavour's identifier and forward to the path overloads.
 */
#include "prefs/preferences_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <nlohmann/json.hpp>

#include "shell/shell.h"
#include "common/json_input.h"
#include "files/carry_over.h"
#include "files/create_folders.h"
#include "files/file_replace.h"
#include "files/paths.h"
#include "files/small_file.h"
#include "prefs/zoom_steps.h"

namespace orvel::prefs {
namespace {

using Json = nlohmann::json;

// Reads the top-level object and keeps the one member we want. The document
// reader would let a second "zoom" silently win, so the events are followed by
// hand instead.
class PreferencesReader final : public nlohmann::json_sax<Json> {
 public:
  // Only a completed top-level object counts: valid_ is set when the depth returns to zero and
  // cleared by any rejection.
  std::optional<double> zoom() const { return valid_ ? zoom_ : std::nullopt; }

  bool null() override { return scalar(); }
  bool boolean(bool) override { return scalar(); }
  bool number_integer(number_integer_t value) override { return number(static_cast<double>(value)); }
  bool number_unsigned(number_unsigned_t value) override { return number(static_cast<double>(value)); }
  bool number_float(number_float_t value, const string_t&) override { return number(value); }
  bool string(string_t&) override { return scalar(); }
  bool binary(binary_t&) override { return scalar(); }

  bool start_object(std::size_t) override { return open(); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override {
    if (depth_ == 0) return reject();  // the top level must be an object
    return open();
  }
  bool end_array() override { return close(); }

  // Only keys of the top-level object matter; a repeated numeric "zoom" stops the parse, so
  // {"zoom":1.1,"zoom":2} gives 1.0 rather than either value.
  bool key(string_t& name) override {
    if (depth_ == 1) {
      expecting_zoom_ = name == "zoom";
      if (expecting_zoom_ && zoom_.has_value()) return reject();
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return reject(); }

 private:
  // A non-numeric "zoom" value, or a scalar as the whole document, stops the parse; other members
  // may hold anything.
  bool scalar() {
    if (depth_ == 0 || zoom_member_value()) return reject();
    return true;
  }
  bool number(double value) {
    if (depth_ == 0) return reject();
    if (zoom_member_value()) {
      zoom_ = value;
      expecting_zoom_ = false;
    }
    return true;
  }
  // An object or array as the "zoom" value stops the parse; containers elsewhere only deepen the
  // depth, so keys inside them are never taken for "zoom".
  bool open() {
    if (zoom_member_value()) return reject();
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    if (depth_ == 0) valid_ = true;
    return true;
  }
  bool zoom_member_value() const { return depth_ == 1 && expecting_zoom_; }
  bool reject() {
    valid_ = false;
    zoom_.reset();
    return false;
  }

  int depth_ = 0;
  bool expecting_zoom_ = false;
  bool valid_ = false;
  std::optional<double> zoom_;
};

// Writes the shortest text that reads back as the same double, 1.1 as "1.1"; a whole number such
// as 2 becomes "2.0", while an exponent form keeps its "e". Infinity and NaN become null, which
// parse_preferences reads back as 1.0.
std::string number_text(double value) {
  if (!std::isfinite(value)) return "null";
  char buffer[64];
  auto [end, ec] = std::to_chars(std::begin(buffer), std::end(buffer), value);
  std::string text(buffer, ec == std::errc{} ? end : buffer);
  bool integral = text.find_first_of(".eE") == std::string::npos;
  if (integral) text += ".0";
  return text;
}

}  // namespace

// Strict parsing rejects trailing text and comments; any failure, a missing zoom or a non-finite
// one gives 1.0, and 3 is clamped to 2.0, 0.1 to 0.5.
double parse_preferences(std::string_view text) {
  if (!reader_sees_whole_text(text)) return 1.0;
  PreferencesReader reader;
  bool parsed = Json::sax_parse(text.begin(), text.end(), &reader, Json::input_format_t::json, /*strict=*/true,
                                /*ignore_comments=*/false);
  auto zoom = reader.zoom();
  if (!parsed || !zoom || !std::isfinite(*zoom)) return 1.0;
  return std::clamp(*zoom, MIN_ZOOM, MAX_ZOOM);
}

std::string preferences_text(double zoom) { return "{\n  \"zoom\": " + number_text(zoom) + "\n}"; }

double read_preferences(const std::optional<std::filesystem::path>& data_folder) {
  if (!data_folder) return 1.0;
  auto contents = files::read_small_file(*data_folder / kPreferencesFileName);
  return contents ? parse_preferences(*contents) : 1.0;
}

double read_preferences(const Shell& shell) {
  return read_preferences(files::data_folder_to_read(shell.selected_flavour.identifier, kPreferencesFileName));
}

void write_preferences(const std::optional<std::filesystem::path>& data_folder, double zoom) {
  if (!data_folder) return;
  if (!files::create_folders(*data_folder, 0777)) return;
  (void)files::replace_file(*data_folder / kPreferencesFileName, preferences_text(zoom), 0666);
}

// Writes go to data_folder, the running edition's own folder, while reads go through
// data_folder_to_read.
void write_preferences(const Shell& shell, double zoom) {
  write_preferences(files::data_folder(shell.selected_flavour.identifier), zoom);
}

}  // namespace orvel::prefs

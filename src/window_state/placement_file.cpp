/*
 * Reads and writes the placement table as JSON text. Parsing feeds the library's event-driven
 * parser into TableReader, which checks every record key by key against kFields and store_integer,
 * so a text yields either a whole table or nothing. read_placement_file turns any such failure
 * into an empty table. Writing builds an insertion-ordered document from the table and hands its
 * text to replace_file once the folder exists.
 */
#include "window_state/placement_file.h"

#include <array>
#include <limits>
#include <nlohmann/json.hpp>
#include <variant>

#include "common/json_input.h"
#include "files/create_folders.h"
#include "files/file_replace.h"
#include "files/small_file.h"

namespace orvel::window_state {
namespace {

using Json = nlohmann::json;

// The ten keys of a record, in file order, with the member each fills.
struct Field {
  std::string_view name;
  // Each alternative is a member pointer of one field type, so a key's value is stored only when
  // its JSON type matches: a bool for the four flags, an integer for the six numbers.
  std::variant<std::uint32_t WindowPlacement::*, std::int32_t WindowPlacement::*, bool WindowPlacement::*> member;
};

const std::array<Field, 10> kFields{{
    {"width", &WindowPlacement::width},
    {"height", &WindowPlacement::height},
    {"x", &WindowPlacement::x},
    {"y", &WindowPlacement::y},
    {"prev_x", &WindowPlacement::prev_x},
    {"prev_y", &WindowPlacement::prev_y},
    {"maximized", &WindowPlacement::maximized},
    {"visible", &WindowPlacement::visible},
    {"decorated", &WindowPlacement::decorated},
    {"fullscreen", &WindowPlacement::fullscreen},
}};
constexpr int kUnknownField = -1;

template <class Integer>
bool store_integer(WindowPlacement& record, Integer WindowPlacement::*member, std::int64_t value) {
  // The bounds are compared in 64 bits, so out-of-range values are refused instead of wrapping: -1
  // or 4294967296 fails for width, and 2147483648 fails for x.
  if (value < std::numeric_limits<Integer>::min() || value > std::numeric_limits<Integer>::max()) return false;
  record.*member = static_cast<Integer>(value);
  return true;
}

// Follows the parser's events so that a key given twice in a record is caught
// (the document reader would let the second silently win). Depth 1 is the
// table, depth 2 a record; anything deeper belongs to a skipped member.
class TableReader final : public nlohmann::json_sax<Json> {
 public:
  // Only a parse that reached the closing brace of the top-level object yields a table; a handler
  // returning false earlier leaves complete_ unset.
  std::optional<PlacementTable> take() { return complete_ ? std::optional(std::move(table_)) : std::nullopt; }

  // Null is accepted only inside a skipped member; at the top level, as a table entry or for one
  // of the ten keys, it ends the parse.
  bool null() override { return other_scalar(); }
  bool boolean(bool value) override {
    if (!record_value()) return other_scalar();
    auto* flag = std::get_if<bool WindowPlacement::*>(&kFields[field_].member);
    if (flag == nullptr) return false;
    record_.*(*flag) = value;
    return true;
  }
  bool number_integer(number_integer_t value) override { return integer(value); }
  bool number_unsigned(number_unsigned_t value) override {
    // An unsigned value above the int64 maximum fails for a known key and is otherwise skipped
    // like any other scalar.
    if (value > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
      return record_value() ? false : other_scalar();
    }
    return integer(static_cast<std::int64_t>(value));
  }
  // Floating-point numbers are never stored, so a width written as 800.0 rejects the whole text.
  bool number_float(number_float_t, const string_t&) override { return other_scalar(); }
  bool string(string_t&) override { return other_scalar(); }
  bool binary(binary_t&) override { return other_scalar(); }

  bool start_object(std::size_t) override {
    // An object as the value of one of the ten keys fails; an object opened at depth 1 starts a
    // new record with its state cleared.
    if (record_value()) return false;
    if (depth_ == 1) {
      record_ = {};
      seen_ = {};
      field_ = kUnknownField;
    }
    ++depth_;
    return true;
  }
  bool end_object() override {
    --depth_;
    if (depth_ == 1) {
      // All ten keys must have been seen, or the whole text is rejected. A label repeated in the
      // table replaces its earlier record.
      for (bool seen : seen_) {
        if (!seen) return false;
      }
      table_[label_] = record_;
    } else if (depth_ == 0) {
      complete_ = true;
    }
    return true;
  }
  bool start_array(std::size_t) override {
    // Arrays are allowed only inside skipped members, never as the table, as a record or as a
    // known key's value.
    if (depth_ < 2 || record_value()) return false;
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }

  bool key(string_t& name) override {
    if (depth_ == 1) {
      label_ = name;
    } else if (depth_ == 2) {
      field_ = kUnknownField;
      for (std::size_t i = 0; i < kFields.size(); ++i) {
        if (kFields[i].name == name) field_ = static_cast<int>(i);
      }
      if (field_ != kUnknownField) {
        // A known key given twice fails here; unknown keys are not tracked and may repeat.
        if (seen_[field_]) return false;
        seen_[field_] = true;
      }
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // The value being read belongs to one of the ten keys of a record.
  bool record_value() const { return depth_ == 2 && field_ != kUnknownField; }
  // A value that only a skipped member may hold.
  bool other_scalar() const { return depth_ >= 2 && !record_value(); }
  bool integer(std::int64_t value) {
    if (!record_value()) return other_scalar();
    const auto& member = kFields[field_].member;
    if (auto* number = std::get_if<std::uint32_t WindowPlacement::*>(&member)) {
      return store_integer(record_, *number, value);
    }
    if (auto* number = std::get_if<std::int32_t WindowPlacement::*>(&member)) {
      return store_integer(record_, *number, value);
    }
    return false;
  }

  int depth_ = 0;
  int field_ = kUnknownField;
  std::string label_;
  WindowPlacement record_;
  std::array<bool, kFields.size()> seen_{};
  PlacementTable table_;
  bool complete_ = false;
};

}  // namespace

std::optional<PlacementTable> parse_placement_table(std::string_view text) {
  if (!reader_sees_whole_text(text)) return std::nullopt;
  TableReader reader;
  try {
    // Strict mode rejects any text after the closing brace. Because comments are not ignored, they
    // are parse errors as well.
    bool parsed = Json::sax_parse(text.begin(), text.end(), &reader, Json::input_format_t::json, /*strict=*/true,
                                  /*ignore_comments=*/false);
    if (!parsed) return std::nullopt;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
  return reader.take();
}

std::string placement_table_text(const PlacementTable& table) {
  // ordered_json keeps insertion order, so each record's keys come out in field order, while
  // labels follow the map's sorted order.
  nlohmann::ordered_json document = nlohmann::ordered_json::object();
  for (const auto& [label, record] : table) {
    nlohmann::ordered_json entry;
    entry["width"] = record.width;
    entry["height"] = record.height;
    entry["x"] = record.x;
    entry["y"] = record.y;
    entry["prev_x"] = record.prev_x;
    entry["prev_y"] = record.prev_y;
    entry["maximized"] = record.maximized;
    entry["visible"] = record.visible;
    entry["decorated"] = record.decorated;
    entry["fullscreen"] = record.fullscreen;
    document[label] = std::move(entry);
  }
  // Invalid UTF-8 in a label is replaced rather than thrown on, so the written label may differ
  // from the one in the table. Non-ASCII text is written as is.
  return document.dump(2, ' ', /*ensure_ascii=*/false, nlohmann::ordered_json::error_handler_t::replace);
}

PlacementTable read_placement_file(const std::optional<std::filesystem::path>& data_folder) {
  if (!data_folder) return {};
  auto contents = files::read_small_file(*data_folder / kPlacementFileName);
  if (!contents) return {};
  // A text that fails anywhere discards every record, not just the damaged one.
  return parse_placement_table(*contents).value_or(PlacementTable{});
}

Result<void> write_placement_file(const std::filesystem::path& data_folder, const PlacementTable& table) {
  // When the folder cannot be created, its error is returned and the file is not written.
  if (auto created = files::create_folders(data_folder, 0777); !created) return created;
  return files::replace_file(data_folder / kPlacementFileName, placement_table_text(table), 0666);
}

}  // namespace orvel::window_state

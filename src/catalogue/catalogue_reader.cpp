// Reads flavours.json with a JSON event reader, so that each error is reported
// where it is found: a repeated key before its value is read, a missing key when
// its object closes, a value of the wrong type at that value.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "common/json_input.h"

namespace orvel::catalogue {
namespace {

// Counts the bytes the JSON reader has taken, so that events can be placed.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  // taken points at a counter shared by every copy of the iterator; each increment adds one
  // consumed byte.
  CountingIterator(const char* at, std::size_t* taken) : at_(at), taken_(taken) {}
  reference operator*() const { return *at_; }
  CountingIterator& operator++() {
    ++at_;
    ++*taken_;
    return *this;
  }
  CountingIterator operator++(int) {
    auto before = *this;
    ++*this;
    return before;
  }
  // Only inequality is needed: the reader compares its position against the end iterator.
  bool operator!=(const CountingIterator& other) const { return at_ != other.at_; }

 private:
  const char* at_;
  std::size_t* taken_;
};

enum class FlavourField { id, productName, identifier, startUrl, allowedOrigins, frameSources };
enum class CatalogueField { flavours, documentHosts, documentPathPrefix, supportUrl, websiteUrl, copyright };

// The key order must match the enum order above, because key_index's result is cast straight to
// the enum.
constexpr const char* kFlavourKeys[] = {"id", "productName", "identifier", "startUrl", "allowedOrigins", "frameSources"};
constexpr const char* kCatalogueKeys[] = {"flavours",   "documentHosts", "documentPathPrefix",
                                          "supportUrl", "websiteUrl",    "copyright"};

template <std::size_t N>
std::optional<std::size_t> key_index(const char* const (&keys)[N], const std::string& key) {
  for (std::size_t i = 0; i < N; ++i) {
    if (key == keys[i]) return i;
  }
  return std::nullopt;
}

// Builds the Catalogue as parse events arrive. frames_ is a stack of open containers, pending_
// records what the last key asked for, and skip_depth_ counts containers opened inside an ignored
// value. Returning false from any handler stops the parse.
class CatalogueReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit CatalogueReader(const std::size_t& taken) : taken_(taken) {}

  // The message and the byte offset of the error; load_catalogue turns the offset into a line and
  // column.
  std::optional<std::pair<std::string, std::size_t>> error;
  Catalogue catalogue;
  // Set once the top object closes; any later parse error is reported as trailing characters.
  bool finished = false;

  bool null() override { return scalar("null", nullptr); }
  bool boolean(bool value) override { return scalar(std::string("boolean `") + (value ? "true" : "false") + "`", nullptr); }
  // A number ends only when the reader has looked one byte past it.
  bool number_integer(number_integer_t value) override { return number("integer `" + std::to_string(value) + "`"); }
  bool number_unsigned(number_unsigned_t value) override { return number("integer `" + std::to_string(value) + "`"); }
  bool number_float(number_float_t, const string_t& text) override { return number("floating point `" + text + "`"); }
  // The value appears JSON-quoted in messages; for example, abc is shown as "abc".
  bool string(string_t& value) override { return scalar("string " + nlohmann::json(value).dump(), &value); }
  bool binary(binary_t&) override { return scalar("bytes", nullptr); }

  bool start_object(std::size_t) override {
    Want want = expect();
    switch (want) {
      case Want::Skip:
        ++skip_depth_;
        return true;
      case Want::Catalogue:
        frames_.push_back(Frame::CatalogueObject);
        return true;
      case Want::Flavour:
        // A new flavour is appended before its fields arrive, and its six seen flags are reset.
        catalogue.flavours.emplace_back();
        flavour_seen_.assign(6, false);
        frames_.push_back(Frame::FlavourObject);
        return true;
      default:
        return wrong_type("map", want);
    }
  }

  bool end_object() override {
    // Closing an object inside an ignored value only lowers the skip depth.
    if (skip_depth_ > 0) return end_skipped();
    if (frames_.back() == Frame::CatalogueObject) {
      // Missing fields are reported at the closing brace, in key order, so the first absent key is
      // named.
      if (auto missing = first_missing(catalogue_seen_, kCatalogueKeys)) return fail("missing field `" + *missing + "`");
      frames_.pop_back();
      finished = true;
      return true;
    }
    if (auto missing = first_missing(flavour_seen_, kFlavourKeys)) return fail("missing field `" + *missing + "`");
    frames_.pop_back();
    return true;
  }

  bool start_array(std::size_t) override {
    Want want = expect();
    switch (want) {
      case Want::Skip:
        ++skip_depth_;
        return true;
      case Want::FlavourList:
        frames_.push_back(Frame::FlavourArray);
        return true;
      case Want::TextList:
        frames_.push_back(Frame::TextArray);
        return true;
      default:
        return wrong_type("sequence", want);
    }
  }

  bool end_array() override {
    if (skip_depth_ > 0) return end_skipped();
    frames_.pop_back();
    // Clearing the list target keeps a later text value from landing in a closed list.
    text_list_ = nullptr;
    return true;
  }

  bool key(string_t& key) override {
    // Keys inside an ignored value are not checked.
    if (skip_depth_ > 0) return true;
    if (frames_.back() == Frame::CatalogueObject) {
      auto index = key_index(kCatalogueKeys, key);
      // An unknown key marks its value to be skipped, whatever its type.
      if (!index) return skip_next();
      // A repeated key fails here, before its value is read, at the key's position.
      if (catalogue_seen_[*index]) return fail("duplicate field `" + key + "`");
      catalogue_seen_[*index] = true;
      catalogue_field_ = static_cast<CatalogueField>(*index);
      pending_ = Pending::CatalogueField;
      return true;
    }
    auto index = key_index(kFlavourKeys, key);
    if (!index) return skip_next();
    if (flavour_seen_[*index]) return fail("duplicate field `" + key + "`");
    flavour_seen_[*index] = true;
    flavour_field_ = static_cast<FlavourField>(*index);
    pending_ = Pending::FlavourField;
    return true;
  }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) override {
    if (!error) {
      if (finished) {
        error = {{"trailing characters", position}};
      } else {
        std::string message = e.what();
        // Only the text after the first ": " of the reader's message is kept; only the first error
        // is stored.
        if (auto colon = message.find(": "); colon != std::string::npos) message = message.substr(colon + 2);
        error = {{message, position}};
      }
    }
    return false;
  }

 private:
  enum class Frame { CatalogueObject, FlavourArray, FlavourObject, TextArray };
  enum class Pending { None, CatalogueField, FlavourField, Skip };
  enum class Want { Catalogue, FlavourList, Flavour, TextList, Text, Skip };

  // What the next value must be, from where the reader stands.
  Want expect() {
    if (skip_depth_ > 0) return Want::Skip;
    // An empty frame stack means the top-level value, which must be the catalogue object.
    if (frames_.empty()) return Want::Catalogue;
    auto pending = std::exchange(pending_, Pending::None);
    switch (frames_.back()) {
      case Frame::FlavourArray:
        return Want::Flavour;
      case Frame::TextArray:
        return Want::Text;
      case Frame::CatalogueObject:
        if (pending == Pending::Skip) return Want::Skip;
        switch (catalogue_field_) {
          case CatalogueField::flavours:
            return Want::FlavourList;
          case CatalogueField::documentHosts:
            text_list_ = &catalogue.documentHosts;
            return Want::TextList;
          default:
            return Want::Text;
        }
      case Frame::FlavourObject:
        if (pending == Pending::Skip) return Want::Skip;
        switch (flavour_field_) {
          case FlavourField::allowedOrigins:
            text_list_ = &catalogue.flavours.back().allowedOrigins;
            return Want::TextList;
          case FlavourField::frameSources:
            text_list_ = &catalogue.flavours.back().frameSources;
            return Want::TextList;
          default:
            return Want::Text;
        }
    }
    return Want::Skip;
  }

  // List fields give nullptr, but scalar calls this only when a single text value is wanted.
  std::string* text_target() {
    if (frames_.back() == Frame::CatalogueObject) {
      switch (catalogue_field_) {
        case CatalogueField::documentPathPrefix:
          return &catalogue.documentPathPrefix;
        case CatalogueField::supportUrl:
          return &catalogue.supportUrl;
        case CatalogueField::websiteUrl:
          return &catalogue.websiteUrl;
        case CatalogueField::copyright:
          return &catalogue.copyright;
        default:
          return nullptr;
      }
    }
    auto& flavour = catalogue.flavours.back();
    switch (flavour_field_) {
      case FlavourField::id:
        return &flavour.id;
      case FlavourField::productName:
        return &flavour.productName;
      case FlavourField::identifier:
        return &flavour.identifier;
      case FlavourField::startUrl:
        return &flavour.startUrl;
      default:
        return nullptr;
    }
  }

  // For example, "productName": 5 arrives as a number with no text and fails as: invalid type:
  // integer `5`, expected a string.
  bool scalar(const std::string& found, std::string* text) {
    Want want = expect();
    if (want == Want::Skip) return true;
    if (want != Want::Text || text == nullptr) return wrong_type(found, want);
    if (frames_.back() == Frame::TextArray) {
      text_list_->push_back(std::move(*text));
    } else {
      *text_target() = std::move(*text);
    }
    return true;
  }

  bool number(const std::string& found) {
    // While a number is judged, the offset is moved back one byte, onto the number's end.
    lookahead_ = 1;
    bool ok = scalar(found, nullptr);
    lookahead_ = 0;
    return ok;
  }

  bool wrong_type(const std::string& found, Want want) {
    // Indexed by Want's order. Skip's entry is never used because every path returns before
    // reaching here with Skip.
    static constexpr const char* kExpected[] = {"struct Catalogue", "a sequence", "struct Flavour",
                                                "a sequence",       "a string",   ""};
    return fail("invalid type: " + found + ", expected " + kExpected[static_cast<int>(want)]);
  }

  bool skip_next() {
    pending_ = Pending::Skip;
    return true;
  }

  bool end_skipped() {
    --skip_depth_;
    return true;
  }

  template <std::size_t N>
  static std::optional<std::string> first_missing(const std::vector<bool>& seen, const char* const (&keys)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
      if (!seen[i]) return std::string(keys[i]);
    }
    return std::nullopt;
  }

  bool fail(std::string message) {
    // The offset is the count of bytes consumed so far, less the lookahead.
    error = {{std::move(message), taken_ - lookahead_}};
    return false;
  }

  const std::size_t& taken_;
  std::vector<Frame> frames_;
  // One flag for each catalogue key, in kCatalogueKeys order.
  std::vector<bool> catalogue_seen_ = std::vector<bool>(6, false);
  std::vector<bool> flavour_seen_;
  CatalogueField catalogue_field_ = CatalogueField::flavours;
  FlavourField flavour_field_ = FlavourField::id;
  Pending pending_ = Pending::None;
  std::vector<std::string>* text_list_ = nullptr;
  int skip_depth_ = 0;
  std::size_t lookahead_ = 0;
};

// 1-based line and column of the byte at `offset` (columns count bytes).
std::pair<std::size_t, std::size_t> line_and_column(std::string_view text, std::size_t offset) {
  // Offsets past the text are clamped to its end.
  offset = std::min(offset, text.size());
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return {line, offset - line_start};
}

}  // namespace

std::string ReadError::to_string() const {
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

Result<Catalogue, ReadError> load_catalogue(std::string_view text) {
  auto error_at = [&](std::string message, std::size_t offset) {
    auto [line, column] = line_and_column(text, offset);
    return Unexpected<ReadError>{ReadError{std::move(message), line, column}};
  };
  // Only the four white-space characters may stand before the object.
  if (text.starts_with(kUtf8ByteOrderMark)) return error_at("expected value", 1);
  // The reader would stop at a NUL byte as if the text ended there; it is given
  // the text up to that byte, and the byte itself is judged here.
  auto nul = first_nul(text);
  // Without a NUL, substr with npos keeps the whole text.
  std::string_view readable = text.substr(0, nul);

  std::size_t taken = 0;
  CatalogueReader reader(taken);
  CountingIterator first(readable.data(), &taken);
  CountingIterator last(readable.data() + readable.size(), &taken);
  // The final true makes the reader require the end of input after the value, so text after the
  // closing brace is a parse error, which becomes "trailing characters".
  bool ok = nlohmann::json::sax_parse(first, last, &reader, nlohmann::json::input_format_t::json, true);
  // True when the reader consumed every byte before the NUL, so it stopped because of the NUL.
  bool stopped_at_nul = nul != std::string_view::npos && taken >= readable.size();
  if (ok && reader.finished && !reader.error) {
    if (nul == std::string_view::npos) return std::move(reader.catalogue);
    // A complete catalogue followed by a NUL is an error placed just past the NUL.
    return error_at("trailing characters", nul + 1);
  }
  // When the parse stopped without a recorded error, the input ran out; the default message is
  // placed at the bytes consumed.
  auto [message, offset] = reader.error.value_or(std::pair<std::string, std::size_t>{"EOF while parsing a value", taken});
  if (stopped_at_nul) {
    // A message that blames the end of input is reworded to name the NUL byte and moved to it.
    if (auto end = message.find("end of input"); end != std::string::npos) {
      message.replace(end, std::string_view("end of input").size(), "NUL byte");
      offset = nul + 1;
    }
  }
  return error_at(std::move(message), offset);
}

const Flavour* select_flavour(const Catalogue& catalogue, std::string_view identifier) {
  // Linear scan in file order; an empty catalogue or no match gives nullptr.
  for (const auto& flavour : catalogue.flavours) {
    if (flavour.identifier == identifier) return &flavour;
  }
  return nullptr;
}

}  // namespace orvel::catalogue

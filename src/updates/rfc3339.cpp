/*
 * Validates RFC 3339 date-times with a small cursor, Reader, whose calls consume input only when
 * they match. is_rfc3339_date_time checks the fields in order and requires the input to end right
 * after the offset.
 */
#include "updates/rfc3339.h"

namespace orvel::updates {
namespace {

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Reads exactly count digits. Too few characters or a non-digit leaves pos_ unchanged, though
  // value may be partly written.
  bool digits(std::size_t count, int& value) {
    if (pos_ + count > text_.size()) return false;
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = text_[pos_ + i];
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    pos_ += count;
    return true;
  }
  bool one_of(std::string_view choices) {
    if (pos_ >= text_.size() || choices.find(text_[pos_]) == std::string_view::npos) return false;
    ++pos_;
    return true;
  }
  bool peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  bool at_end() const { return pos_ == text_.size(); }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // month must be 1 to 12, which the caller checks first. February gives 29 in 2024 and 28 in
  // 1900, a century year not divisible by 400.
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

bool is_rfc3339_date_time(std::string_view text) {
  Reader in(text);
  int year, month, day, hour, minute, second;
  if (!in.digits(4, year) || !in.one_of("-") || !in.digits(2, month) || !in.one_of("-") || !in.digits(2, day)) {
    return false;
  }
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return false;
  if (!in.one_of("Tt ")) return false;
  if (!in.digits(2, hour) || !in.one_of(":") || !in.digits(2, minute) || !in.one_of(":") || !in.digits(2, second)) {
    return false;
  }
  if (hour > 23 || minute > 59 || second > 60) return false;  // 60: a leap second
  if (in.one_of(".")) {
    int digit;
    if (!in.digits(1, digit)) return false;
    // Any further digits are consumed; the fraction's length has no limit.
    while (in.digits(1, digit)) {
    }
  }
  if (in.one_of("Zz")) return in.at_end();
  if (!in.one_of("+-")) return false;
  int offset_hour, offset_minute;
  if (!in.digits(2, offset_hour) || !in.one_of(":") || !in.digits(2, offset_minute)) return false;
  // A "+" or "-" offset needs two two-digit fields and a colon, as in "+05:30"; anything after it
  // fails.
  return offset_hour <= 23 && offset_minute <= 59 && in.at_end();
}

}  // namespace orvel::updates

#pragma once
#include <string_view>

namespace orvel::updates {

// An RFC 3339 date-time: full-date "T" full-time with a "Z" or numeric offset,
// optional fractions of a second; "t", "z" and a space in place of "T" are
// taken too. The fields must name a real date (leap years included).
bool is_rfc3339_date_time(std::string_view text);

}  // namespace orvel::updates

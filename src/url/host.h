#pragma once
// The host parser and serialisers: domains, IPv4 and IPv6 addresses, opaque hosts.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvel::url {

enum class HostError : std::uint8_t {
  None,
  ForbiddenCodePoint,
  InvalidDomain,
  InvalidIpv4,
  InvalidIpv6,
};

// The short description a parse failure carries.
const char* describe(HostError error);

// Parses `input` (the host as written, percent-encoded or not) and appends its
// serialisation to `out`. Hosts of special schemes are domains or addresses;
// those of other schemes are opaque hosts.
HostError append_host(std::string& out, std::string_view input, bool special);

using Ipv6Address = std::array<std::uint16_t, 8>;

bool parse_ipv6(std::string_view input, Ipv6Address& address);
void append_ipv6(std::string& out, const Ipv6Address& address);

// Whether the last label of a domain is a number, which makes the domain an IPv4 address.
bool ends_in_number(std::string_view domain);
bool parse_ipv4(std::string_view input, std::uint32_t& address);
void append_ipv4(std::string& out, std::uint32_t address);

}  // namespace orvel::url

// Monitor vendors: the names hwdata's pnp.ids gives the three-letter EDID codes, so that a
// monitor one desktop names "DEL" and another "Dell Inc." is told to be the same vendor's.
#pragma once

#include <string>
#include <string_view>

// The vendor's name for a three-letter code; empty when the table has no such code.
std::string_view VendorName(std::string_view code);

// What two spellings of one vendor have in common: the table's name for a code, else the
// spelling itself, in lower case without punctuation or surrounding spaces ("dell inc").
// Empty for an empty spelling.
std::string VendorKey(std::string_view codeOrName);

// Monitors for servers that have none: an EDID base block built from the identity a test
// chooses, set on an output of a private X server as its "EDID" property, as a driver sets
// the one it reads from a monitor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "XServer.h"

// What the EDID states of the monitor.
struct EdidIdentity {
  std::string Vendor;            // three capital letters: the PNP id
  std::uint16_t ProductCode = 0;
  std::uint32_t SerialNumber = 0;
  std::string Name;              // the monitor name descriptor, up to 13 characters
  std::string SerialText;        // the serial string descriptor, up to 13; empty: none
};

// A 128-byte EDID 1.4 base block: header, vendor, product, serial, one detailed timing,
// the name and serial string descriptors, a valid checksum.
std::vector<std::uint8_t> EdidBlock(const EdidIdentity& identity);

// Creates (RRConfigureOutputProperty) and sets (RRChangeOutputProperty, 8-bit INTEGER) the
// output's EDID property. Throws std::runtime_error when the
// server refuses any step or has no such output.
void SetEdid(const XServer& server, const std::string& output, const std::vector<std::uint8_t>& edid);

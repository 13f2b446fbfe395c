// Pairing a profile's monitors with the connected ones: each saved monitor with the connected
// monitor that shares its strongest identity, and whether the profile matches the desk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Monitors.h"

enum class Evidence {
  Serial,     // vendor, model and serial
  Model,      // vendor and model, the only one of its kind on both sides
  Connector,  // the connector's name
  Order,      // twins whose connectors both changed: in connector order, ambiguous
};

// The word a report uses for the evidence: "serial", "model", "connector", "connector order".
const char* EvidenceName(Evidence evidence);

struct MonitorPair {
  std::size_t Saved = 0;      // index among the saved monitors
  std::size_t Connected = 0;  // index among the connected monitors
  Evidence By = Evidence::Connector;
  bool Renamed = false;  // paired across connectors of different names
};

struct Pairing {
  std::vector<MonitorPair> Pairs;       // in the connected monitors' order
  std::vector<std::size_t> Missing;     // saved monitors that were on and pair with none
  std::vector<std::size_t> Extra;       // connected monitors that pair with no saved one
  bool Matches() const { return Missing.empty() && Extra.empty(); }
  bool Ambiguous() const;
  // For choosing among profiles that match: more pairs by hardware identity, then fewer renames.
  std::size_t HardwarePairs() const;
  std::size_t Renames() const;
};

// A serial as a profile compares it: trimmed, "0x"-prefixed hexadecimal (as some services
// write the EDID's serial number) as its decimal, and the placeholders services give for none
// ("0", "Unknown", "0x00000000") as empty.
std::string SerialKey(std::string_view serial);

// Pairs saved monitors (savedOn: which of them were on) with connected ones. A pair by
// serial survives any change of connector; a model found once on each side pairs as well;
// twins (one vendor and model, no serial to tell them apart) pair by connector, and where
// their connectors changed, in the saved connectors' order. Monitors whose hardware identity
// differs never pair, whatever their connectors.
Pairing PairMonitors(const std::vector<MonitorId>& saved, const std::vector<bool>& savedOn,
                     const std::vector<MonitorId>& connected);

/*
 * Pairs saved monitors with connected ones in passes of falling strength: a serial found once
 * among a monitor's model candidates, a model unique on both sides, twins by connector name and
 * then by connector order, and last any remaining monitors whose connector names agree and whose
 * hardware does not contradict. Pairer holds both lists by reference, with a taken flag per
 * monitor on each side. Each pass skips monitors an earlier pass took, so the order of calls in
 * PairMonitors decides which evidence wins. Finish then gathers the leftovers and orders the
 * pairs.
 */
#include "Pairing.h"

#include <algorithm>
#include <cctype>

#include "Vendors.h"

namespace {

// Each byte goes through unsigned char, because std::tolower on a negative char is undefined; this
// makes model names compare without regard to ASCII case.
std::string Lower(std::string_view text) {
  std::string lower;
  for (const char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Whether the monitor says whose model it is: a vendor, and a model name or product code.
bool HasHardwareIdentity(const MonitorId& monitor) {
  // A vendor alone is not enough: without a model name or a product code there is nothing to
  // compare the model by.
  return !VendorKey(monitor.Vendor).empty() && (!monitor.Model.empty() || monitor.ProductCode.has_value());
}

// One vendor's one model: by name where both name it, else by product code where both have one.
bool SameModel(const MonitorId& a, const MonitorId& b) {
  // Where both sides name a model but the names differ, the pair fails even if their product codes
  // agree. The product code is used only when one side lacks a name.
  if (!HasHardwareIdentity(a) || !HasHardwareIdentity(b) || VendorKey(a.Vendor) != VendorKey(b.Vendor)) return false;
  if (!a.Model.empty() && !b.Model.empty()) return Lower(a.Model) == Lower(b.Model);
  return a.ProductCode && b.ProductCode && *a.ProductCode == *b.ProductCode;
}

// An empty serial key never contradicts: only two present and different serials tell two monitors
// apart.
bool SerialsDiffer(const MonitorId& a, const MonitorId& b) {
  const std::string aSerial = SerialKey(a.Serial);
  const std::string bSerial = SerialKey(b.Serial);
  return !aSerial.empty() && !bSerial.empty() && aSerial != bSerial;
}

// Whether the two can be one monitor by what their hardware says.
bool MayBeOne(const MonitorId& a, const MonitorId& b) {
  // Where either side lacks a hardware identity, nothing contradicts a pairing, so the connector
  // name alone decides in ByConnector.
  if (HasHardwareIdentity(a) && HasHardwareIdentity(b)) return SameModel(a, b) && !SerialsDiffer(a, b);
  return true;
}

class Pairer {
 public:
  Pairer(const std::vector<MonitorId>& saved, const std::vector<MonitorId>& connected)
      : Saved(saved), Connected(connected), SavedTaken(saved.size()), ConnectedTaken(connected.size()) {}

  // Both flags are set at once, so no later pass can reuse either monitor.
  void Pair(std::size_t s, std::size_t c, Evidence by) {
    SavedTaken[s] = ConnectedTaken[c] = true;
    Result.Pairs.push_back({s, c, by, Saved[s].Connector != Connected[c].Connector});
  }

  // The free connected monitors that may be saved monitor s by its model (and serial).
  std::vector<std::size_t> ModelCandidates(std::size_t s) const {
    std::vector<std::size_t> found;
    for (std::size_t c = 0; c < Connected.size(); ++c) {
      if (!ConnectedTaken[c] && SameModel(Saved[s], Connected[c]) && !SerialsDiffer(Saved[s], Connected[c])) {
        found.push_back(c);
      }
    }
    return found;
  }

  // The free saved monitors of the same model as saved monitor s, s among them.
  std::vector<std::size_t> SavedTwins(std::size_t s) const {
    std::vector<std::size_t> found;
    for (std::size_t t = 0; t < Saved.size(); ++t) {
      // SameModel of s with itself holds, because callers only ask for monitors with a hardware
      // identity, so a count of 1 means s has no free twin.
      if (!SavedTaken[t] && SameModel(Saved[s], Saved[t]) && !SerialsDiffer(Saved[s], Saved[t])) found.push_back(t);
    }
    return found;
  }

  void BySerial() {
    for (std::size_t s = 0; s < Saved.size(); ++s) {
      const std::string serial = SerialKey(Saved[s].Serial);
      if (SavedTaken[s] || serial.empty()) continue;
      std::vector<std::size_t> found;
      for (const std::size_t c : ModelCandidates(s)) {
        if (SerialKey(Connected[c].Serial) == serial) found.push_back(c);
      }
      // A serial matching two free connected monitors pairs neither; they are left to the later
      // passes.
      if (found.size() == 1) Pair(s, found.front(), Evidence::Serial);
    }
  }

  void ByModel() {
    for (std::size_t s = 0; s < Saved.size(); ++s) {
      if (SavedTaken[s] || !HasHardwareIdentity(Saved[s])) continue;
      const std::vector<std::size_t> found = ModelCandidates(s);
      // Pairs only when the model is unique among the free monitors on both sides: one candidate
      // and s its only free twin.
      if (found.size() == 1 && SavedTwins(s).size() == 1) Pair(s, found.front(), Evidence::Model);
    }
  }

  // Twins: the same connector first, then the rest in connector order.
  void Twins() {
    // First pass: a twin whose connector name is unchanged keeps it, under Connector evidence.
    for (std::size_t s = 0; s < Saved.size(); ++s) {
      if (SavedTaken[s] || !HasHardwareIdentity(Saved[s])) continue;
      for (const std::size_t c : ModelCandidates(s)) {
        if (Connected[c].Connector == Saved[s].Connector) {
          Pair(s, c, Evidence::Connector);
          break;
        }
      }
    }
    const auto byConnector = [](const std::vector<MonitorId>& monitors) {
      return [&monitors](std::size_t a, std::size_t b) { return monitors[a].Connector < monitors[b].Connector; };
    };
    for (std::size_t s = 0; s < Saved.size(); ++s) {
      if (SavedTaken[s] || !HasHardwareIdentity(Saved[s])) continue;
      std::vector<std::size_t> twins = SavedTwins(s);
      std::vector<std::size_t> found = ModelCandidates(s);
      std::sort(twins.begin(), twins.end(), byConnector(Saved));
      std::sort(found.begin(), found.end(), byConnector(Connected));
      // Pairs twins with candidates by rank in lexicographic connector order. For example, saved
      // DP-1 and DP-2 with connected HDMI-1 and HDMI-2 pair DP-1 with HDMI-1 and DP-2 with HDMI-2.
      // Surplus monitors on the longer side stay free.
      for (std::size_t i = 0; i < std::min(twins.size(), found.size()); ++i) Pair(twins[i], found[i], Evidence::Order);
    }
  }

  void ByConnector() {
    for (std::size_t s = 0; s < Saved.size(); ++s) {
      // The loop stops as soon as s is taken, so a saved monitor pairs at most once.
      for (std::size_t c = 0; c < Connected.size() && !SavedTaken[s]; ++c) {
        if (!ConnectedTaken[c] && Saved[s].Connector == Connected[c].Connector && MayBeOne(Saved[s], Connected[c])) {
          Pair(s, c, Evidence::Connector);
        }
      }
    }
  }

  Pairing Finish(const std::vector<bool>& savedOn) {
    for (std::size_t s = 0; s < Saved.size(); ++s) {
      // A saved monitor beyond savedOn's length counts as off and is never missing.
      if (!SavedTaken[s] && s < savedOn.size() && savedOn[s]) Result.Missing.push_back(s);
    }
    for (std::size_t c = 0; c < Connected.size(); ++c) {
      if (!ConnectedTaken[c]) Result.Extra.push_back(c);
    }
    // Connected indices are unique across pairs, so the unstable sort still gives one order.
    std::sort(Result.Pairs.begin(), Result.Pairs.end(),
              [](const MonitorPair& a, const MonitorPair& b) { return a.Connected < b.Connected; });
    return Result;
  }

 private:
  const std::vector<MonitorId>& Saved;
  const std::vector<MonitorId>& Connected;
  std::vector<bool> SavedTaken;
  std::vector<bool> ConnectedTaken;
  Pairing Result;
};

}  // namespace

// Hexadecimal is parsed only for "0x" followed by 1 to 8 digits (at most 10 characters in all).
// For example, "0x1A2B" gives "6699" and "0x00000000" gives empty. A non-hex character there
// leaves the trimmed text as the key.
std::string SerialKey(std::string_view serial) {
  while (!serial.empty() && (serial.front() == ' ' || serial.front() == '\t')) serial.remove_prefix(1);
  while (!serial.empty() && (serial.back() == ' ' || serial.back() == '\t')) serial.remove_suffix(1);
  if (serial.size() > 2 && serial[0] == '0' && (serial[1] == 'x' || serial[1] == 'X') && serial.size() <= 10) {
    std::uint64_t value = 0;
    bool hex = true;
    for (const char c : serial.substr(2)) {
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) hex = false;
      value = value * 16 + std::uint64_t(digit < 0 ? 0 : digit);
    }
    if (hex) return value == 0 ? std::string() : std::to_string(value);
  }
  if (serial == "0" || serial == "Unknown" || serial == "unknown") return {};
  return std::string(serial);
}

// The trailing return covers values outside the enum's four names.
const char* EvidenceName(Evidence evidence) {
  switch (evidence) {
    case Evidence::Serial: return "serial";
    case Evidence::Model: return "model";
    case Evidence::Connector: return "connector";
    case Evidence::Order: return "connector order";
  }
  return "connector";
}

bool Pairing::Ambiguous() const {
  return std::any_of(Pairs.begin(), Pairs.end(), [](const MonitorPair& pair) { return pair.By == Evidence::Order; });
}

// Counts only Serial and Model pairs; Connector and Order pairs rest on names.
std::size_t Pairing::HardwarePairs() const {
  return std::count_if(Pairs.begin(), Pairs.end(), [](const MonitorPair& pair) {
    return pair.By == Evidence::Serial || pair.By == Evidence::Model;
  });
}

std::size_t Pairing::Renames() const {
  return std::count_if(Pairs.begin(), Pairs.end(), [](const MonitorPair& pair) { return pair.Renamed; });
}

Pairing PairMonitors(const std::vector<MonitorId>& saved, const std::vector<bool>& savedOn,
                     const std::vector<MonitorId>& connected) {
  // The pass order matters: each pass sees only what earlier, stronger passes left free.
  Pairer pairer(saved, connected);
  pairer.BySerial();
  pairer.ByModel();
  pairer.Twins();
  pairer.ByConnector();
  return pairer.Finish(savedOn);
}

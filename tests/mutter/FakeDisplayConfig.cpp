// A stand-in for Mutter's DisplayConfig on a test's private session bus: owns the name,
// answers GetCurrentState with a small fixed layout or with one of the faults below, and
// appends each call it receives to a log file, one line each. Test tooling only.
//
//   fake-displayconfig BEHAVIOUR LOG [MONITOR...]
//
// Each MONITOR, "CONNECTOR|VENDOR|PRODUCT|SERIAL", replaces the words that name the monitor
// at its place (the first, the second) wherever the state names it: the connector, and the
// vendor, product and serial Mutter tells of it ("FakeVendor", "FakeProduct", "0001" unless
// given).
//   good                 two monitors (Fake-0: 640x480@60 current, 800x600@60, 800x600@75,
//                        480x640@60; Fake-1: 1024x768@60), side by side, Fake-0 primary;
//                        every ApplyMonitorsConfig accepted, the serial moving on unless the
//                        method is verify (0)
//   turned               as good, Fake-0 turned by 90 degrees (transform 1)
//   logical              as good, in the logical layout mode with Fake-0 at scale 2
//   stale                the first ApplyMonitorsConfig refused as stale; the serial then moves on
//   refuse               every ApplyMonitorsConfig refused
//   wrong-signature      GetCurrentState answers a string
//   no-current-mode      Fake-0 has no current mode
//   no-logical-monitors  no monitor is in a logical monitor
//   silent               GetCurrentState is never answered
//   leaves               leaves the bus after the first GetCurrentState
//   hidpi                as logical, the 800x600 modes supporting scale 1 only
//   long-names           as good, both monitors with Fake-0's modes and 40-byte connectors
//                        that share their first 32 bytes (LongName, LongName[:32] + "zz")
//   empty-name           as good, both with Fake-0's modes, Fake-1's connector empty
//   hostile-numbers      as good, Fake-0 also with modes whose numbers fit no record (a
//                        refresh NaN, infinite, negative or 1e300; a width of -5; 0x0), Fake-1
//                        placed at x 2147483000
//   hostile-scale        as logical, Fake-0's scale 1e-300
//   twins                as good, both monitors with Fake-0's modes
//   applies              as good, and every layout accepted with method 1 is the state from
//                        then on, as Mutter would show it
//   twins-applies        as twins and applies
#include <systemd/sd-bus.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Mode {
  const char* Id;
  int Width, Height;
  double Refresh;
};

std::string Behaviour;
FILE* Log = nullptr;

// The words that name a monitor: the connector, vendor, product and serial.
struct Names {
  std::string Connector, Vendor = "FakeVendor", Product = "FakeProduct", Serial = "0001";
};
std::vector<Names> Named;  // given on the command line, by the monitor's place

// A logical monitor of the last layout accepted, for the behaviours that apply it: its place,
// scale, transform, primary flag, and each monitor's connector with its mode id.
struct Logical {
  int X = 0, Y = 0;
  double Scale = 1;
  unsigned Transform = 0;
  bool Primary = false;
  std::vector<std::pair<std::string, std::string>> Monitors;
};
std::vector<Logical> Layout;
bool Applied = false;

// The words that name the monitor at that place, with the connector the behaviour gives it unless
// the command line gave another.
Names NamesOf(std::size_t place, const char* connector) {
  Names names = place < Named.size() ? Named[place] : Names{};
  if (place >= Named.size()) names.Connector = connector;
  return names;
}
unsigned Serial = 1;
bool Quit = false;

void AppendProperty(sd_bus_message* m, const char* key, const char* type, const void* value) {
  sd_bus_message_open_container(m, 'e', "sv");
  sd_bus_message_append(m, "s", key);
  sd_bus_message_open_container(m, 'v', type);
  sd_bus_message_append_basic(m, type[0], value);
  sd_bus_message_close_container(m);
  sd_bus_message_close_container(m);
}

const char* const LongName = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
const std::string LongTwin = std::string(LongName).substr(0, 32) + "zz";

void AppendMonitor(sd_bus_message* m, const Names& names, const std::vector<Mode>& modes, int current) {
  const char* connector = names.Connector.c_str();
  sd_bus_message_open_container(m, 'r', "(ssss)a(siiddada{sv})a{sv}");
  sd_bus_message_append(m, "(ssss)", connector, names.Vendor.c_str(), names.Product.c_str(), names.Serial.c_str());
  sd_bus_message_open_container(m, 'a', "(siiddada{sv})");
  for (std::size_t i = 0; i < modes.size(); ++i) {
    sd_bus_message_open_container(m, 'r', "siiddada{sv}");
    sd_bus_message_append(m, "siidd", modes[i].Id, modes[i].Width, modes[i].Height, modes[i].Refresh, 1.0);
    if (Behaviour == "hidpi" && modes[i].Width == 800) {
      sd_bus_message_append(m, "ad", 1, 1.0);
    } else {
      sd_bus_message_append(m, "ad", 2, 1.0, 2.0);
    }
    sd_bus_message_open_container(m, 'a', "{sv}");
    const int yes = 1;
    if (int(i) == current) AppendProperty(m, "is-current", "b", &yes);
    sd_bus_message_close_container(m);
    sd_bus_message_close_container(m);
  }
  sd_bus_message_close_container(m);
  sd_bus_message_open_container(m, 'a', "{sv}");
  if (names.Connector == "Fake-1") AppendProperty(m, "display-name", "s", "Fake Panel 24\"");
  sd_bus_message_close_container(m);
  sd_bus_message_close_container(m);
}

void AppendLogical(sd_bus_message* m, int x, int y, double scale, unsigned transform, bool primary,
                   const std::vector<Names>& names) {
  sd_bus_message_open_container(m, 'r', "iiduba(ssss)a{sv}");
  sd_bus_message_append(m, "iidub", x, y, scale, transform, int(primary));
  sd_bus_message_open_container(m, 'a', "(ssss)");
  for (const Names& names : names) {
    sd_bus_message_append(m, "(ssss)", names.Connector.c_str(), names.Vendor.c_str(), names.Product.c_str(),
                          names.Serial.c_str());
  }
  sd_bus_message_close_container(m);
  sd_bus_message_append(m, "a{sv}", 0);
  sd_bus_message_close_container(m);
}

int ReplyCurrentState(sd_bus_message* call) {
  sd_bus_message* reply = nullptr;
  sd_bus_message_new_method_return(call, &reply);
  if (Behaviour == "wrong-signature") {
    sd_bus_message_append(reply, "s", "not a state");
  } else {
    const bool turned = Behaviour == "turned";
    const bool logical = Behaviour == "logical" || Behaviour == "hidpi" || Behaviour == "hostile-scale";
    const bool longNames = Behaviour == "long-names", emptyName = Behaviour == "empty-name";
    const Names first = NamesOf(0, longNames ? LongName : "Fake-0");
    const Names second = NamesOf(1, longNames ? LongTwin.c_str() : emptyName ? "" : "Fake-1");
    const bool twins = longNames || emptyName || Behaviour == "twins" || Behaviour == "twins-applies";
    std::vector<Mode> modes = {{"640x480@60.000", 640, 480, 60}, {"800x600@60.000", 800, 600, 60},
                               {"800x600@75.000", 800, 600, 75}, {"480x640@60.000", 480, 640, 60}};
    if (Behaviour == "hostile-numbers") {
      modes = {{"640x480@60.000", 640, 480, 60},      {"800x600@nan", 800, 600, std::nan("")},
               {"800x600@inf", 800, 600, INFINITY},   {"800x600@-60", 800, 600, -60},
               {"800x600@1e300", 800, 600, 1e300},    {"-5x600@60", -5, 600, 60},
               {"0x0@60", 0, 0, 60}};
    }
    const std::vector<Mode> secondModes = twins ? modes : std::vector<Mode>{{"1024x768@60.000", 1024, 768, 60}};
    // The mode shown: after a layout was applied, the one it gave the monitor, else none.
    const auto current = [&](const Names& names, const std::vector<Mode>& listed, int otherwise) {
      if (!Applied) return otherwise;
      for (const Logical& logical : Layout) {
        for (const auto& [connector, id] : logical.Monitors) {
          for (std::size_t i = 0; connector == names.Connector && i < listed.size(); ++i) {
            if (id == listed[i].Id) return int(i);
          }
        }
      }
      return -1;
    };
    sd_bus_message_append(reply, "u", Serial);
    sd_bus_message_open_container(reply, 'a', "((ssss)a(siiddada{sv})a{sv})");
    AppendMonitor(reply, first, modes, current(first, modes, Behaviour == "no-current-mode" ? -1 : 0));
    AppendMonitor(reply, second, secondModes, current(second, secondModes, 0));
    sd_bus_message_close_container(reply);
    sd_bus_message_open_container(reply, 'a', "(iiduba(ssss)a{sv})");
    if (Applied) {
      for (const Logical& logical : Layout) {
        std::vector<Names> shown;
        for (const auto& [connector, id] : logical.Monitors) shown.push_back(connector == first.Connector ? first : second);
        AppendLogical(reply, logical.X, logical.Y, logical.Scale, logical.Transform, logical.Primary, shown);
      }
    } else if (Behaviour != "no-logical-monitors") {
      const double scale = Behaviour == "hostile-scale" ? 1e-300 : logical ? 2.0 : 1.0;
      AppendLogical(reply, 0, 0, scale, turned ? 1 : 0, true, {first});
      const int x = Behaviour == "hostile-numbers" ? 2147483000 : logical ? 320 : turned ? 480 : 640;
      AppendLogical(reply, x, 0, 1.0, 0, false, {second});
    }
    sd_bus_message_close_container(reply);
    const unsigned layoutMode = logical ? 1 : 2;
    sd_bus_message_open_container(reply, 'a', "{sv}");
    AppendProperty(reply, "layout-mode", "u", &layoutMode);
    sd_bus_message_close_container(reply);
  }
  const int result = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  if (Behaviour == "leaves") Quit = true;
  return result < 0 ? result : 1;
}

// Logs the layout asked for: "ApplyMonitorsConfig serial 1 method 1: Fake-0 800x600@75.000
// +0+0 scale 1 transform 0 primary; Fake-1 ...".
int ApplyMonitorsConfig(sd_bus_message* call) {
  unsigned serial = 0, method = 0;
  sd_bus_message_read(call, "uu", &serial, &method);
  std::string line = "ApplyMonitorsConfig serial " + std::to_string(serial) + " method " + std::to_string(method) + ":";
  std::vector<Logical> sent;
  sd_bus_message_enter_container(call, 'a', "(iiduba(ssa{sv}))");
  while (sd_bus_message_enter_container(call, 'r', "iiduba(ssa{sv})") > 0) {
    int x = 0, y = 0, primary = 0;
    double scale = 0;
    unsigned transform = 0;
    sd_bus_message_read(call, "iidub", &x, &y, &scale, &transform, &primary);
    sent.push_back({x, y, scale, transform, primary != 0, {}});
    sd_bus_message_enter_container(call, 'a', "(ssa{sv})");
    const char *connector = nullptr, *mode = nullptr;
    while (sd_bus_message_enter_container(call, 'r', "ssa{sv}") > 0) {
      sd_bus_message_read(call, "ss", &connector, &mode);
      sd_bus_message_skip(call, "a{sv}");
      sd_bus_message_exit_container(call);
      line += std::string(" ") + connector + " " + mode;
      sent.back().Monitors.emplace_back(connector, mode);
    }
    sd_bus_message_exit_container(call);
    sd_bus_message_exit_container(call);
    char scaleText[32];
    std::snprintf(scaleText, sizeof scaleText, "%g", scale);
    line += " +" + std::to_string(x) + "+" + std::to_string(y) + " scale " + scaleText +
            " transform " + std::to_string(transform) + (primary ? " primary" : "") + ";";
  }
  std::fprintf(Log, "%s\n", line.c_str());
  std::fflush(Log);
  const bool stale = Behaviour == "stale" && serial == 1;
  if (stale) ++Serial;
  if (stale || Behaviour == "refuse") {
    return sd_bus_reply_method_errorf(call, "org.freedesktop.DBus.Error.AccessDenied", "refused");
  }
  // A verified layout (method 0) is not applied: the state, and so its serial, stays.
  if (method != 0) ++Serial;
  if (method != 0 && (Behaviour == "applies" || Behaviour == "twins-applies")) {
    Layout = std::move(sent);
    Applied = true;
  }
  return sd_bus_reply_method_return(call, "");
}

int OnCall(sd_bus_message* call, void*, sd_bus_error*) {
  const char* member = sd_bus_message_get_member(call);
  if (member == nullptr) return 0;
  if (std::strcmp(member, "GetCurrentState") == 0) {
    std::fprintf(Log, "GetCurrentState\n");
    std::fflush(Log);
    if (Behaviour == "silent") return 1;
    return ReplyCurrentState(call);
  }
  if (std::strcmp(member, "ApplyMonitorsConfig") == 0) return ApplyMonitorsConfig(call);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  Behaviour = argv[1];
  for (int i = 3; i < argc; ++i) {
    std::vector<std::string> words(1);
    for (const char* letter = argv[i]; *letter != '\0'; ++letter) {
      if (*letter == '|') {
        words.emplace_back();
      } else {
        words.back() += *letter;
      }
    }
    if (words.size() != 4) return 2;
    Named.push_back({words[0], words[1], words[2], words[3]});
  }
  Log = std::fopen(argv[2], "a");
  sd_bus* bus = nullptr;
  if (Log == nullptr || sd_bus_open_user(&bus) < 0) return 2;
  if (sd_bus_add_object(bus, nullptr, "/org/gnome/Mutter/DisplayConfig", OnCall, nullptr) < 0 ||
      sd_bus_request_name(bus, "org.gnome.Mutter.DisplayConfig", 0) < 0) {
    return 2;
  }
  while (!Quit) {
    const int processed = sd_bus_process(bus, nullptr);
    if (processed < 0) return 2;
    if (processed == 0 && sd_bus_wait(bus, UINT64_MAX) < 0) return 2;
  }
  sd_bus_flush_close_unref(bus);
  return 0;
}

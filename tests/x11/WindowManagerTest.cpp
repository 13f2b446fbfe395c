// Whether the X11 service tells GNOME's window manager, asked of a dummy server with no
// window manager and with stand-ins that publish the EWMH check window as a window manager
// does (Mutter itself: tests/mutter/X11CompositorTest.cpp).
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <memory>
#include <string>

#include "X11Run.h"

namespace {

// The probe runs as its own process with DISPLAY pointing at the server. Its standard output,
// "1\n" or "0\n", is returned.
std::string Probe(const XServer& server) {
  RunOptions options;
  options.Environment = {{"DISPLAY", server.Display}};
  options.TimeoutSeconds = 20;
  return RunProgram(WM_PROBE_PATH, options).Out;
}

// Passing 0 as only_if_exists interns the name, creating the atom if needed. XCB_NONE comes back
// when no reply arrives, and the reply is freed by the unique_ptr.
xcb_atom_t Atom(xcb_connection_t* connection, const std::string& name) {
  const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, name.size(), name.c_str()), nullptr), free);
  return reply ? reply->atom : XCB_NONE;
}

TEST(WindowManager, GnomesToldByItsCheckWindow) {
  DummyXServer server(1);
  EXPECT_EQ(Probe(server), "0\n") << "no window manager";

  // Each case publishes a check window and expects the probe to print Told; only the self-naming
  // GNOME Shell and Mutter cases expect "1".
  const struct {
    const char* What;
    bool NamesItself;  // the check window's own property names it
    std::string Name;  // its _NET_WM_NAME
    std::string Told;
  } cases[] = {
      {"GNOME Shell", true, "GNOME Shell", "1\n"},
      {"Mutter", true, "Mutter", "1\n"},
      {"another window manager", true, "KWin", "0\n"},
      {"a check window left behind, not naming itself", false, "GNOME Shell", "0\n"},
  };
  for (const auto& standIn : cases) {
    SCOPED_TRACE(standIn.What);
    // Every case opens a fresh connection, which xcb_disconnect closes at the end of the
    // iteration.
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(server.Display.c_str(), nullptr), xcb_disconnect);
    ASSERT_EQ(xcb_connection_has_error(connection.get()), 0);
    xcb_connection_t* c = connection.get();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_window_t window = xcb_generate_id(c);
    // The check window is an input-only 1x1 window at -1,-1 and is never mapped.
    xcb_create_window(c, 0, window, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0,
                      nullptr);
    const xcb_atom_t check = Atom(c, "_NET_SUPPORTING_WM_CHECK");
    // The root's _NET_SUPPORTING_WM_CHECK names the window, as one 32-bit WINDOW item.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, check, XCB_ATOM_WINDOW, 32, 1, &window);
    // The left-behind case skips this self-reference, and the probe must then print "0" even
    // though the name is "GNOME Shell".
    if (standIn.NamesItself) xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, check, XCB_ATOM_WINDOW, 32, 1, &window);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, Atom(c, "_NET_WM_NAME"), Atom(c, "UTF8_STRING"), 8,
                        standIn.Name.size(), standIn.Name.data());
    // The WM_NAME deletion is a checked request, so waiting on it makes a round trip: the server
    // has handled every earlier request before the probe connects.
    const std::unique_ptr<xcb_generic_error_t, decltype(&free)> error(
        xcb_request_check(c, xcb_delete_property_checked(c, window, XCB_ATOM_WM_NAME)), free);
    ASSERT_EQ(error, nullptr);
    EXPECT_EQ(Probe(server), standIn.Told);
  }
}

}  // namespace

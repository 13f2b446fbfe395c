# The Debian packages each job needs, sourced by the scripts beside this file. "a|b" names
# alternatives: a package whose name differs between Debian 12 and 13.
# The product: what builds build/tavelon and nothing else.
# libsystemd-dev for sd-bus's header and libwayland-dev for libwayland-client's: the product loads
# both libraries itself, only when it needs them; libwayland-bin's wayland-scanner and
# plasma-wayland-protocols' files for the Wayland protocols' code; nlohmann-json's header for
# the JSON listing; hwdata's pnp.ids for the monitor vendors' names, compiled in; pkgconf for
# pkg-config (Debian 12's pkg-config package is an empty one that brings pkgconf, Debian 13's
# lintian calls it obsolete).
PRODUCT_PACKAGES=(cmake make g++ pkgconf libxcb1-dev libxcb-randr0-dev libxau-dev libxdmcp-dev libsystemd-dev
  libwayland-dev libwayland-bin plasma-wayland-protocols nlohmann-json3-dev hwdata)
# A private dummy X server, for the main job when there is no DISPLAY and for the tests.
DUMMY_X_PACKAGES=(xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils)
# GNOME's compositor on a private session bus, with Xwayland, gdbus to read its state, and
# systemd's stdio bridge for a bus reached through a transport that forks.
MUTTER_TEST_PACKAGES=(mutter dbus xwayland libglib2.0-bin systemd)
# The other X servers the X11 tests start: Xvfb, Xephyr, TigerVNC's Xvnc, and XWayland under
# weston's headless backend; xauth for the cookies of a server that requires one.
X11_SERVER_TEST_PACKAGES=(xvfb xserver-xephyr tigervnc-standalone-server weston xwayland xauth)
# Wayland compositors with output protocols and their own clients to check against: KWin
# (kscreen-doctor, through Qt's Wayland platform: Qt 5's on Debian 12, Qt 6's on Debian 13,
# where libkscreen-bin holds it) and sway (wlr-randr), each with XWayland. libwayland-dev
# above also builds the stand-in compositor.
WAYLAND_TEST_PACKAGES=(kwin-wayland qtwayland5 qt6-wayland "libkf5screen-bin|libkscreen-bin" sway wlr-randr xwayland)
# The unit tests, the simulated machine and the fuzzers (with the runtime of the release's
# default clang); python3-jsonschema checks every JSON document the tests get against
# docs/tavelon.schema.json.
TEST_PACKAGES=(nlohmann-json3-dev libgtest-dev clang libclang-rt-dev python3-jsonschema)
# The Windows build and Wine to run it: the mingw-w64 cross compiler (win32 threads, with its
# binutils for objdump), Wine's 64-bit loader and its /usr/bin/wine, the X libraries Wine's
# X11 driver loads at run time (only recommended by libwine).
WINE_TEST_PACKAGES=(g++-mingw-w64-x86-64-win32 binutils-mingw-w64-x86-64 wine wine64
  libxrandr2 libxrender1 libxinerama1 libxi6 libxcursor1 libxfixes3 libxcomposite1 libxxf86vm1)
# The Debian package and its manual page: dpkg-buildpackage with debhelper (build-essential is
# what it takes for granted), lintian and blhc to check the package and its build log, groff
# and mandoc to check the manual page.
PACKAGE_TEST_PACKAGES=(build-essential dpkg-dev debhelper lintian blhc groff-base mandoc)
# What makes the Debian 13 root on a Debian 12 machine.
DEBIAN13_ROOT_PACKAGES=(debootstrap)
# Debian 13's desktops, each with its own client to check against, for the tests that run the
# programs built here among them (scripts/debian13-root): KWin 6 with kscreen-doctor (Qt 6's
# Wayland platform), sway 1.10 and labwc 0.8 with swaymsg and wlr-randr, Mutter 48 on a private
# bus read with gdbus and on the Xorg dummy, weston 14 with XWayland 24, Xvfb, Xephyr and
# TigerVNC; what the test programs load (libxcb-randr, libXau, libstdc++) and python3-jsonschema
# for the JSON check.
DEBIAN13_TEST_PACKAGES=(kwin-wayland libkscreen-bin qt6-wayland sway labwc wlr-randr mutter dbus xwayland weston
  libglib2.0-bin xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils xauth xvfb xserver-xephyr
  tigervnc-standalone-server libxcb-randr0 libxau6 libstdc++6 python3-jsonschema)

#!/usr/bin/env bash
# Builds the KDE service against protocol files newer than the code speaks, as a later
# Plasma's plasma-wayland-protocols ships them: every interface one version up with an event
# and a request of that version. Warnings are errors, as in the test command's build.
# Usage: newer-protocols.sh <source folder> <plasma-wayland-protocols folder> <wayland-scanner>
set -euo pipefail
source_folder=$1 protocols=$2 scanner=$3
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT

for name in kde-output-device-v2 kde-output-management-v2 kde-output-order-v1 kde-primary-output-v1; do
  # An interface's version goes up by one, with an event and a request of that version at its
  # end, where a protocol grows.
  perl -0pe 's{<interface name="([a-z0-9_]+)" version="([0-9]+)">(.*?)</interface>}{
      my ($name, $v, $body) = ($1, $2 + 1, $3);
      qq{<interface name="$name" version="$v">$body<event name="later_event" since="$v"><arg name="value" type="uint"/></event>\n} .
      qq{<request name="later_request" since="$v"><arg name="value" type="uint"/></request>\n</interface>}
    }gse' "$protocols/$name.xml" > "$folder/$name.xml"
  grep -q 'later_event' "$folder/$name.xml"
  "$scanner" client-header "$folder/$name.xml" "$folder/$name-client-protocol.h"
done

for source in src/platform/kde/KdeOutputs.cpp src/platform/kde/KdeState.cpp src/platform/kde/KdeDesk.cpp \
    src/platform/kde/KdeDisplay.cpp; do
  ${CXX:-c++} -std=c++20 -Wall -Wextra -Werror -fsyntax-only -I"$folder" -I"$source_folder/src" \
    $(pkg-config --cflags wayland-client) "$source_folder/$source"
  echo "$source: builds against newer protocol files"
done

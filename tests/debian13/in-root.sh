#!/usr/bin/env bash
# in-root.sh FOLDER... -- COMMAND...: runs the command, built on this machine, among Debian 13's
# desktops. On a Debian 12 machine that is inside the root scripts/debian13-root keeps, with
# this machine's /dev and /tmp (where X servers take their display numbers), a /proc of its
# own, and each FOLDER (the source and build trees) at the same path, from the same working
# folder; all in a mount namespace of its own, so nothing stays mounted when the command ends.
# On a Debian 13 machine the command runs here. Exit code 77: there is no root.
set -euo pipefail
folders=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do folders+=("$(realpath "$1")"); shift; done
shift
if [ "$(. /etc/os-release && echo "${VERSION_ID:-}")" = 13 ]; then exec "$@"; fi
root=${TAVELON_DEBIAN13_ROOT:-/var/tmp/tavelon-debian13}
if [ ! -e "$root/etc/tavelon-debian13-root" ]; then
  echo "in-root.sh: no Debian 13 root at $root: scripts/debian13-root makes it" >&2
  exit 77
fi
# Mounts made in the namespace stay there: private, or, inside a chroot (where / is no mount
# point and cannot be made private), as the mounts around it are.
propagation=private
mountpoint -q / || propagation=unchanged
exec unshare --mount --propagation "$propagation" /bin/bash -euc '
  root=$1; workdir=$2; count=$3; shift 3
  mount -t proc proc "$root/proc"
  mount --rbind /dev "$root/dev"
  mount --rbind /tmp "$root/tmp"
  for ((i = 0; i < count; i++)); do
    mkdir -p "$root$1"
    mount --bind "$1" "$root$1"
    shift
  done
  exec chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 HOME=/root \
    /bin/sh -c '"'"'cd "$0" && exec "$@"'"'"' "$workdir" "$@"' \
  in-root "$root" "$PWD" "${#folders[@]}" "${folders[@]}" "$@"

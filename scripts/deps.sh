#!/bin/sh
# Installs the Debian packages VELT needs. Usage: scripts/deps.sh run|test
# As root it installs with apt-get; otherwise it prints the command to run.
set -e
RUN_PKGS="g++ cmake make pkg-config zlib1g-dev libsodium-dev libxml2-dev"
TEST_PKGS="$RUN_PKGS libgtest-dev libgmock-dev libsqlite3-dev tmux zip unzip \
libvterm-dev python3 python3-dbfread python3-dbf dbview libdbd-xbase-perl libxml2-utils clang \
qpdf poppler-utils cups cups-client cups-bsd"
case "$1" in
  run) PKGS="$RUN_PKGS" ;;
  test) PKGS="$TEST_PKGS" ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq $missing
else
  echo "Missing packages:$missing" >&2
  echo "Install them with:  sudo apt-get install -y$missing" >&2
  exit 1
fi

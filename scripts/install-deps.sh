#!/usr/bin/env bash
# Installs the Debian packages Quillmark needs to build, run and test.
set -euo pipefail
pkgs=(build-essential cmake ninja-build pkg-config
      qt6-base-dev qt6-base-dev-tools libqscintilla2-qt6-dev qt6-qpa-plugins
      qtkeychain-qt6-dev gnome-keyring dbus dbus-x11 libsecret-tools
      python3 python3-pyftpdlib python3-openssl vsftpd curl lftp clang clang-format libclang-rt-14-dev xvfb xauth
      dpkg-dev desktop-file-utils appstream openssl adwaita-icon-theme
      libssh-dev openssh-server openssh-client)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Shared by the set-up scripts: makes sure the Debian packages the build needs are there.
# As root it installs what is missing with apt-get; as another user it prints the one
# apt-get line that is needed and stops.
ZEV_PACKAGES=(cmake ninja-build g++ clang pkg-config libncurses-dev libvterm-dev libgtest-dev
  libbenchmark-dev)
# Programs only the tests run, so that building and starting the installer does not wait for
# a virtual display, terminal emulators and shells to be installed.
ZEV_TEST_TOOLS=(strace xvfb xterm rxvt-unicode stterm mlterm xdotool acl ncurses-term zsh fish
  libx11-dev libpng-dev)

ensure_packages() {
  local missing=()
  local pkg
  for pkg in "${ZEV_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  else
    echo "Some packages are missing. Please run:"
    echo "  sudo apt-get install -y ${missing[*]}"
    exit 1
  fi
}

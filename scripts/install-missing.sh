# Sourced by the setup scripts: install_missing PACKAGE... installs those of the Debian
# packages that are not installed yet, and nothing (no apt-get update either) when all are.
install_missing() {
  local installed missing=() p
  # One dpkg-query for all: names of the installed ones, one a line (unknown names print nothing).
  # It exits 1 when any name is not installed, which is no failure here.
  installed=$(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "$@" 2>/dev/null | awk '$2 == "ii" {print $1}' || true)
  for p in "$@"; do
    grep -qxF "$p" <<<"$installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

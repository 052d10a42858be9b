#!/usr/bin/env bash
# Fetches and unpacks a Debian source package into a folder of the build tree, through apt with a private
# configuration: the deb-src entries are derived from the machine's own apt sources, and apt's lists and
# caches live beside the unpacked source, so the system's apt state is left untouched.
# Usage: fetch-source-package.sh PACKAGE DEST_DIR   (prints the unpacked source folder)
set -euo pipefail
package="$1"
dest="$2"
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)
apt_dir="$dest/apt"

# Fetched before: the folder it was unpacked into.
if [ -f "$dest/unpacked" ] && [ -d "$(cat "$dest/unpacked")" ]; then
  cat "$dest/unpacked"
  exit 0
fi

mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/preferences.d"
list="$apt_dir/sources.list.d/source.sources"
: >"$list"

# deb822 files: every enabled stanza of Types deb becomes a stanza of Types deb-src.
for file in /etc/apt/sources.list.d/*.sources; do
  [ -f "$file" ] || continue
  awk '
    function flush() { if (stanza != "" && is_deb && enabled) print stanza "\n"; stanza = ""; is_deb = 0; enabled = 1 }
    BEGIN { enabled = 1 }
    /^[[:space:]]*$/ { flush(); next }
    /^#/ { next }
    /^Types:/ { if ($0 ~ /[[:space:]]deb([[:space:]]|$)/) is_deb = 1; stanza = stanza "Types: deb-src\n"; next }
    /^Enabled:[[:space:]]*no/ { enabled = 0 }
    { stanza = stanza $0 "\n" }
    END { flush() }
  ' "$file" >>"$list"
done
# One-line files: every "deb" line becomes a "deb-src" line.
legacy="$apt_dir/sources.list"
: >"$legacy"
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$file" ] || continue
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file" >>"$legacy"
done

apt_opts=(
  -o "Dir::Etc::SourceList=$legacy"
  -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::Etc::PreferencesParts=$apt_dir/preferences.d"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache="
  -o "Debug::NoLocking=1"
  -o "APT::Sandbox::User=root"
  -qq
)
apt-get "${apt_opts[@]}" update >&2
# Newest version first; a mirror that lacks one version's files may still hold an older one.
versions=$(apt-cache "${apt_opts[@]}" showsrc "$package" | sed -n 's/^Version: //p' | sort -rV | uniq)
fetched=
for version in $versions; do
  rm -f "$dest"/*.dsc "$dest"/*.tar.*
  if (cd "$dest" && apt-get "${apt_opts[@]}" source "$package=$version" >&2); then
    fetched=$version
    break
  fi
  echo "source $package $version not available, trying an older one" >&2
done
[ -n "$fetched" ] || { echo "no version of the source package $package could be fetched" >&2; exit 1; }

unpacked=$(find "$dest" -maxdepth 1 -mindepth 1 -type d ! -name apt -print -quit)
[ -n "$unpacked" ] || { echo "no source of $package unpacked in $dest" >&2; exit 1; }
echo "$unpacked" >"$dest/unpacked"
echo "$unpacked"

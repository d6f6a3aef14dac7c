#!/usr/bin/env bash
# Writes a small stand-in game client into DIR: a few hundred data files of
# a few KiB, one large pack file of 8 MiB (element/data/world.pck, which each
# version changes in a few places only) and element/elementclient.exe, a
# script that records that it was started. VERSION (a whole number) changes
# the content of every data file.
#
#   make_client.sh DIR VERSION
set -euo pipefail
dir=$1
version=$2
mkdir -p "$dir/element/data" "$dir/element/interfaces" "$dir/element/models"

cat > "$dir/element/elementclient.exe" <<'GAME'
#!/bin/sh
# Stand-in for the game: says it ran, and where.
echo "Corvath game started in $(pwd) at $(date '+%H:%M:%S')" | tee -a started.txt
GAME
chmod +x "$dir/element/elementclient.exe"

# Content is a pure function of (version, name), so two runs agree.
for folder in data interfaces models; do
  for i in $(seq -w 1 100); do
    name="element/$folder/${folder}_$i.pck"
    {
      printf 'corvath demo %s %s\n' "$version" "$name"
      head -c $(( (10#$i % 7 + 1) * 1024 )) /dev/zero | tr '\0' "${folder:0:1}"
    } > "$dir/$name"
  done
done
python3 "$(dirname "${BASH_SOURCE[0]}")/make_pack.py" "$dir/element/data/world.pck" "$version"
printf 'version=%s\n' "$version" > "$dir/element/version.txt"

#!/bin/sh
# Damaged host files are refused before anything flies:
#   host_files_refused_test.sh PROGRAM REPO OUT
# Hunts a flight (or a campaign) over host files that the autopilot reads
# wrong and flies on silently: a base off the globe, a runway end that is no
# number or 7 000 km away, a runway too short or too long, a binary base file
# (the autopilot's "None" runway), a missing, empty, negative-count, binary,
# nan or disordered entry profile. Each is refused with exit 2 and its
# file:line, in the planet file's list layout (data/host) and in a stock
# install's DIR layout (data/stock-host), by a flight and by a campaign.
set -u
prog=$1 repo=$2 out=$3
rm -rf "$out"
mkdir -p "$out"
failed=0
fail() { echo "FAIL $*" >&2; failed=1; }

# refused NAME LAYOUT REGEX DAMAGE: a fresh copy of data/LAYOUT damaged by the
# shell command DAMAGE (run inside the copy) is refused by a flight with exit
# 2 and stderr matching REGEX, and nothing is flown.
refused() {
  name=$1 layout=$2 regex=$3 damage=$4
  folder="$out/$name"
  cp -r "$repo/data/$layout" "$folder"
  (cd "$folder" && eval "$damage") || { fail "$name: the damage did not apply"; return; }
  sed -e "s|^host .*|host $folder|" -e "s|^vessel .*|vessel $repo/data/vessels/shuttle.cfg|" "$repo/scenarios/final-to-stop.scn" >"$out/$name.scn"
  "$prog" "$out/$name.scn" --summary >"$out/$name.out" 2>"$out/$name.err"
  got=$?
  if [ $got -ne 2 ] || ! grep -Eq -- "$regex" "$out/$name.err" || grep -q "result=" "$out/$name.out"; then
    fail "$name: exit $got (expected 2), stderr:"
    cat "$out/$name.err" >&2
    echo "  expected to match: $regex" >&2
  fi
}

k=Config/Kennedy.cfg
e=Config/Earth/Base/Edwards.cfg
p=Modules/Plugin/Dovrane.ini
# The list layout: positions in the planet file, runways in the base files.
refused latitude-95 host "Config/Earth.cfg':4: latitude 95 outside -90..90 deg" \
  "sed -i 's/^Kennedy: .*/Kennedy: -80.69450 95/' Config/Earth.cfg"
refused latitude-1e308 host "Config/Earth.cfg':4: latitude 1e\\+308 outside" \
  "sed -i 's/^Kennedy: .*/Kennedy: -80.69450 1e308/' Config/Earth.cfg"
refused longitude-nan host "Config/Earth.cfg':4: a position that is no finite number" \
  "sed -i 's/^Kennedy: .*/Kennedy: nan 28.6/' Config/Earth.cfg"
refused end-1e30 host "Kennedy.cfg':5: a runway end 1e\\+30 m from its base, more than 50000 m" \
  "sed -i 's/^END1 .*/END1 1e30 0 -1131.456/' $k"
refused end-nan host "Kennedy.cfg':5: a runway end takes three finite figures" \
  "sed -i 's/^END1 .*/END1 nan 0 -1131.456/' $k"
refused runway-200m host "Kennedy.cfg':4: a runway 200 m long, outside 300..20000 m" \
  "sed -i -e 's/^END1 .*/END1 0 0 0/' -e 's/^END2 .*/END2 200 0 0/' $k"
refused runway-30km host "Kennedy.cfg':4: a runway 30000 m long, outside 300..20000 m" \
  "sed -i -e 's/^END1 .*/END1 -15000 0 0/' -e 's/^END2 .*/END2 15000 0 0/' $k"
refused runway-unended host "Kennedy.cfg':4: a RUNWAY block without its END1 and END2" "sed -i '/^END2 /d' $k"
refused binary-base host "Kennedy.cfg':1: not a text file \\(control character 0x7f\\)" \
  "printf '\\177ELF\\002\\001\\001\\000\\000' >$k"
refused no-runway host "Kennedy.cfg':[0-9]+: no RUNWAY block: the autopilot would fly to its \"None\" runway" \
  "sed -i '/^RUNWAY/,/^END\$/d' $k"
refused no-base-file host "Config/Earth.cfg':4: no base file .*Kennedy.cfg' for base Kennedy" "rm $k"
# The entry profile.
refused profile-missing host "Dovrane.ini': no entry profile: the autopilot flies nothing" "rm $p"
refused profile-empty host "Dovrane.ini':1: the first line is the count of rows, 1..255" ": >$p"
refused profile-negative-count host "Dovrane.ini':1: the first line is the count" "sed -i '1s/.*/-4/' $p"
refused profile-binary host "Dovrane.ini':1: not a text file" "printf '\\000\\001\\002\\n' >$p"
refused profile-nan-row host "Dovrane.ini':5: a row is an altitude" "sed -i '5s/.*/nan 7518 5106/' $p"
refused profile-out-of-order host "Dovrane.ini':4: out of order: the distance to go 9000 km rises" \
  "sed -i '4s/.*/82 7518 9000/' $p"
refused profile-short host "Dovrane.ini':24: the count says 30 rows, the file gives 23" "sed -i '1s/.*/30/' $p"
refused profile-long-count host "Dovrane.ini':25: more rows than the count of 23" "echo '5 100 0' >>$p"
refused profile-16-bits host "Dovrane.ini':2: outside the table's figures" "sed -i '2s/.*/122 70000 8500/' $p"
# The stock layout: DIR folders of BASE-V2.0 files, runways in the object list.
refused stock-location stock-host "Edwards.cfg':5: Location: latitude 95 outside -90..90 deg" \
  "sed -i 's/^Location = .*/Location = -117.88370 95/' $e"
refused stock-end-nan stock-host "Edwards.cfg':9: a runway end takes three finite figures" \
  "sed -i 's/^  END1 1200.907.*/  END1 nan 0 -1942.366/' $e"
refused stock-binary stock-host "Edwards.cfg':1: not a text file" "printf '\\000BASE' >$e"
refused stock-not-a-base stock-host "Edwards.cfg':1: not a base file \\(its first line is not BASE-V2.0\\)" \
  "sed -i '1s/.*/BASE-V1.0/' $e"
refused stock-no-folder stock-host "Config/Earth.cfg':3: no base folder" "rm -r Config/Earth/Base"

# A campaign refuses them too, before its first flight: a family over the
# damaged folder, with and without a site drawn from it.
cp -r "$repo/data/host" "$out/campaign-host"
sed -i 's/^Kennedy: .*/Kennedy: -80.69450 95/' "$out/campaign-host/Config/Earth.cfg"
sed -e "s|^host .*|host $out/campaign-host|" -e "s|^vessel .*|vessel $repo/data/vessels/shuttle.cfg|" "$repo/scenarios/final-to-stop.scn" >"$out/campaign.scn"
printf 'family f\n  count 2\n  base %s/campaign.scn\nend\n' "$out" >"$out/plain.campaign"
printf 'family f\n  count 2\n  base %s/campaign.scn\n  vary site sweep every\nend\n' "$out" >"$out/sites.campaign"
for c in plain sites; do
  "$prog" --campaign "$out/$c.campaign" --out "$out/$c" --jobs 2 --quiet --no-report >"$out/$c.out" 2>"$out/$c.err"
  got=$?
  if [ $got -ne 2 ] || ! grep -q "Config/Earth.cfg':4: latitude 95 outside" "$out/$c.err" ||
    [ -e "$out/$c/journal.csv" ]; then
    fail "campaign-$c: exit $got (expected 2, nothing flown), stderr:"
    cat "$out/$c.err" >&2
  fi
done

# The shipped folders pass.
for layout in host stock-host; do
  sed -e "s|^host .*|host $repo/data/$layout|" -e "s|^vessel .*|vessel $repo/data/vessels/shuttle.cfg|" "$repo/scenarios/final-to-stop.scn" >"$out/shipped-$layout.scn"
  "$prog" "$out/shipped-$layout.scn" --quiet >/dev/null 2>"$out/shipped-$layout.err" ||
    [ $? -eq 1 ] || { fail "shipped $layout refused:"; cat "$out/shipped-$layout.err" >&2; }
done

[ $failed -eq 0 ] && rm -rf "$out"
exit $failed

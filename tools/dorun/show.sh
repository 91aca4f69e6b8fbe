#!/bin/sh
# dorun on a fresh machine root: setup, a read, a write over two nodes, and a clear error.
set -eu
dorun=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
export QEL_MACHINE_ROOT="$work/machine"
"$dorun" setup "$work/server" "$work/config"

read=$("$dorun" read Tessaly NonMOSQSEL NonMOSQ "<NonMOSQ UPC='W1AAA1' MPC='A'/>")
echo "$read"
echo "$read" | grep -q "<z:row SoldierID=\"1\" SSN=\"900000001\" LastName=\"Archer\""
echo "$read" | grep -q "StatusDate=\"2026-10-01T00:00:00\""

written=$("$dorun" write Tessaly CreatePARFromMOSConversion CreateMOSPARs/MOS \
  "<CreateMOSPARs PARTypeID='3' Authority='AR 614-200' Remarks='demo' KeepAtState='0' Login='clerk'><MOS SSN='900000003' MOSFrom='88M' MOSTo='92Y' PARID=''/><MOS SSN='900000006' MOSFrom='11B' MOSTo='88M' PARID=''/></CreateMOSPARs>")
echo "$written"
echo "$written" | grep -q "<MOS SSN=\"900000003\" MOSFrom=\"88M\" MOSTo=\"92Y\" PARID=\"4\"/><MOS SSN=\"900000006\" MOSFrom=\"11B\" MOSTo=\"88M\" PARID=\"5\"/>"

sets=$("$dorun" sets Tessaly ATRRSSEL ATRRS "<ATRRS UPC='W1AA00'/>")
test "$(echo "$sets" | grep -c '^<xml ')" -eq 11

if "$dorun" read Tessaly NoSuchCommand x "<x/>" 2>"$work/err"; then exit 1; fi
cat "$work/err"
grep -q "The SQL catalog has no command named 'NoSuchCommand'." "$work/err"
echo "dorun: all shown"

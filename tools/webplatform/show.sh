#!/bin/sh
# The business objects on a fresh machine root, as the web pages call them: fixture database, web platform,
# the four libraries registered, session keys; a tree, a refused list, PARs by a clerk, an import of two
# exports in one transaction, and the spreadsheet read back by ssconvert when it is installed.
set -eu
bin=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
export QEL_MACHINE_ROOT="$work/machine"
"$bin/machine" init >/dev/null
"$bin/dorun" setup "$QEL_MACHINE_ROOT/sqlservers/local"
"$bin/webplatform" init
for l in Tessaly_DO Tessaly_BO UserServicesBO VessikWebServicesBO; do "$bin/comcall" --register "$bin/$l.so"; done
admin=$("$bin/webplatform" session admin)
clerk=$("$bin/webplatform" session clerk1)
viewer=$("$bin/webplatform" session viewer)
manager=$("$bin/webplatform" session manager)
bo="$bin/comcall Tessaly_BO.TessalyBO"
tx="$bin/comcall --transaction Tessaly_BO.TessalyBOTx"

tree=$($bo NonMOSQForUnit "$admin" W1AA00 A)
test "$(echo "$tree" | grep -o '<Organization>' | wc -l)" -eq 4
test "$(echo "$tree" | grep -o '<MOSQ>' | wc -l)" -eq 4
echo "$tree" | grep -q '<NonMOSQ><z:row xmlns:z="#RowsetSchema" SoldierID="1" SSN="900000001"'
echo "tree: four organisations, each with NonMOSQ and MOSQ"

if $bo ATRRSMOSList "$viewer" >"$work/denied"; then exit 1; fi
cat "$work/denied"
grep -q "Number: -2147221806 (0x8003FED2)" "$work/denied"
grep -q "Source: \*TessalyBO.ATRRSMOSList - Tessaly_BO" "$work/denied"
grep -q "Description: You do not have access to this function!" "$work/denied"

$tx CreateMOSPARs "$clerk" "<CreateMOSPARs PARTypeID='1' Authority='AR 614-200' Remarks='Seen &amp; signed' KeepAtState='1'><ATRRSQualified ATRRSQualifiedID='1' PARID=''/></CreateMOSPARs>" | grep -q 'PARID="4"'
$bo ATRRSMOSList "$clerk" | grep -q '<rs:data PARTypeID="1" Authority="AR 614-200" Remarks="Seen &amp; signed" KeepAtState="1"'
if $tx UpdateATRRSQualified "$clerk" "<x><ATRRSQualified ATRRSQualifiedID='1' Reviewed='1'/></x>" >/dev/null; then exit 1; fi
echo "PARs: created by the clerk, defaults offered again, update refused"

temp=$("$bin/machine" path 'C:\Users\Administrator\AppData\Local\Temp')
mkdir -p "$temp"
printf 'ATRRS Reservations\r\nRun 12/27/2026\r\n\r\nno,SSN,Name,UPC,Course,Start Date\r\n1,900000001,ARCHER\240ANN,W1AAA1,081-68W10,2027-01-05\r\n2,900000002,"BAKER, BEN",W1AAA1,113-25U10,2027-02-01\r\n' >"$temp/res.csv"
printf 'Waits\r\nNo,SSN,Name\r\n1,900000003,COLE CARA\r\n' >"$temp/waits.csv"
t='C:\Users\Administrator\AppData\Local\Temp'
imported=$($tx ImportATRRSFiles "$manager" "$t\\res.csv,$t\\waits.csv" "ATRRSReservations,ATRRSWaits")
printf "%s\n" "$imported"
printf "%s\n" "$imported" | grep -q 'Destination="ATRRSReservations"><Records Count="2"/></File>'
printf "%s\n" "$imported" | grep -q 'Destination="ATRRSWaits"><Records Count="1"/></File>'
test ! -e "$temp/res.csv" && test ! -e "$temp/waits.csv"
test "$($tx RefreshNonMOSQFromSIDPERS "$admin")" = '<Results TotalNew="4" TotalCompleted="1"/>'

$bo SoldierMOSListAsExcel "$admin" 68W W1AA00 >"$work/mos.xls"
if command -v ssconvert >/dev/null; then
  ssconvert "$work/mos.xls" "$work/mos.csv" 2>/dev/null
  cat "$work/mos.csv"
  test "$(wc -l <"$work/mos.csv")" -eq 3
fi
echo "business objects: all shown"

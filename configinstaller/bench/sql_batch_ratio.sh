#!/usr/bin/env bash
# Times Plinth's RUNSQLBATCH (headless, SQLite stand-in) on a script of N batches against the sqlite3 shell
# running the same statements on the same kind of database (WAL journal), and prints the ratio.
#   configinstaller/bench/sql_batch_ratio.sh [BUILD_DIR] [N]     (defaults: build, 20000)
set -euo pipefail
build=${1:-build}
n=${2:-20000}
bin=$(cd "$build/bin" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QEL_MACHINE_ROOT=$work/machine
"$bin/machine" init >/dev/null
"$bin/machine" sqlserver create localhost >/dev/null
"$bin/machine" sqlserver database localhost Bench >/dev/null
script=$("$bin/machine" path 'C:\bench.sql')
{
  printf 'use Bench\r\ngo\r\ncreate table t (n int, s text)\r\ngo\r\n'
  for ((i = 0; i < n; i++)); do printf "insert into t values (%d, 'row %d')\r\ngo\r\n" "$i" "$i"; done
} >"$script"
{
  printf 'PRAGMA journal_mode=WAL;\ncreate table t (n int, s text);\n'
  for ((i = 0; i < n; i++)); do printf "insert into t values (%d, 'row %d');\n" "$i" "$i"; done
} >"$work/reference.sql"
answers=$work/answers.txt
printf 'form frmSQLAdminLogin\n check optAuthenticationTypeNT\n press cmdContinue\n' >"$answers"
chmod 600 "$answers"

start=$(date +%s.%N)
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM QEL_UI_ANSWERS="$answers" \
  "$bin/Plinth" "RunSQLBatch, C:\\bench.sql" 2>"$work/transcript.txt"
mid=$(date +%s.%N)
sqlite3 "$work/reference.db" <"$work/reference.sql" >/dev/null
end=$(date +%s.%N)

rows=$(sqlite3 "$QEL_MACHINE_ROOT/sqlservers/local/bench.db" 'select count(*) from t')
reference=$(sqlite3 "$work/reference.db" 'select count(*) from t')
[ "$rows" = "$n" ] && [ "$reference" = "$n" ] || { echo "row counts differ: $rows / $reference" >&2; exit 1; }
awk -v p="$(echo "$mid - $start" | bc)" -v s="$(echo "$end - $mid" | bc)" -v n="$n" 'BEGIN {
  printf "batches %d: Plinth %.2f s, sqlite3 %.2f s, ratio %.2f (goal: at most 2)\n", n, p, s, p / s }'

#!/usr/bin/env bash
# Times Plinth's RUNSQLBATCH (headless, SQLite stand-in) on a script of N batches against the sqlite3 shell
# running the same statements on the same kind of database (WAL journal), and prints the ratios of wall-clock
# and of processor time (user + system). The two sides run one after the other in each of R rounds, each round
# on fresh databases; the medians of the rounds are printed.
#   configinstaller/bench/sql_batch_ratio.sh [BUILD_DIR] [N] [R]     (defaults: build, 20000, 5)
set -euo pipefail
build=${1:-build}
n=${2:-20000}
rounds=${3:-5}
bin=$(cd "$build/bin" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
{
  printf 'use Bench\r\ngo\r\ncreate table t (n int, s text)\r\ngo\r\n'
  for ((i = 0; i < n; i++)); do printf "insert into t values (%d, 'row %d')\r\ngo\r\n" "$i" "$i"; done
} >"$work/bench.sql"
{
  printf 'PRAGMA journal_mode=WAL;\ncreate table t (n int, s text);\n'
  for ((i = 0; i < n; i++)); do printf "insert into t values (%d, 'row %d');\n" "$i" "$i"; done
} >"$work/reference.sql"
answers=$work/answers.txt
printf 'form frmSQLAdminLogin\n check optAuthenticationTypeNT\n press cmdContinue\n' >"$answers"
chmod 600 "$answers"

# "wall cpu user" of a command: bash's time keyword, the seconds of the command and its children.
measure() {
  local TIMEFORMAT='%R %U %S' t
  t=$({ time "$@" >/dev/null 2>>"$work/transcript.txt"; } 2>&1)
  awk '{ printf "%s %.3f %s\n", $1, $2 + $3, $2 }' <<<"$t"
}

results=()
for ((r = 0; r < rounds; r++)); do
  export QEL_MACHINE_ROOT=$work/machine$r
  "$bin/machine" init >/dev/null
  "$bin/machine" sqlserver create localhost >/dev/null
  "$bin/machine" sqlserver database localhost Bench >/dev/null
  cp "$work/bench.sql" "$("$bin/machine" path 'C:\bench.sql')"
  rm -f "$work/reference.db"*
  ours=$(measure env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM QEL_UI_ANSWERS="$answers" \
    "$bin/Plinth" "RunSQLBatch, C:\\bench.sql")
  theirs=$(measure sqlite3 "$work/reference.db" <"$work/reference.sql")
  rows=$(sqlite3 "$QEL_MACHINE_ROOT/sqlservers/local/bench.db" 'select count(*) from t')
  reference=$(sqlite3 "$work/reference.db" 'select count(*) from t')
  [ "$rows" = "$n" ] && [ "$reference" = "$n" ] || { echo "row counts differ: $rows / $reference" >&2; exit 1; }
  results+=("$ours $theirs")
  [ -n "${SQL_BATCH_VERBOSE:-}" ] && echo "round $r: Plinth wall cpu $ours, sqlite3 wall cpu $theirs" >&2
  rm -rf "$QEL_MACHINE_ROOT"
done
printf '%s\n' "${results[@]}" | awk -v n="$n" '
  function median(a, k,   i, j, t) {
    for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2
  }
  { k++; pw[k] = $1; pc[k] = $2; pu[k] = $3; sw[k] = $4; sc[k] = $5; su[k] = $6
    rw[k] = $1 / $4; rc[k] = $2 / $5; ru[k] = $3 / $6 }
  END {
    printf "batches %d, %d rounds, medians: Plinth %.2f s (cpu %.2f s, user %.2f s), sqlite3 %.2f s (cpu %.2f s, user %.2f s), ratio %.2f, cpu ratio %.2f, user ratio %.2f\n",
      n, k, median(pw, k), median(pc, k), median(pu, k), median(sw, k), median(sc, k), median(su, k), median(rw, k),
      median(rc, k), median(ru, k) }'

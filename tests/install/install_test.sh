#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks what a desktop sees:
# every installed file, the desktop entry, the manual page, and the launcher
# that entry runs, started for a moment without a real display.
#   install_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$1
source_dir=$2

work=$(mktemp -d)
# A blank in the prefix catches unquoted paths in the launcher.
prefix="$work/pre fix"
launched=""
# The program keeps running through SIGTERM (the REXX interpreter takes it
# over to halt scripts), so a started program is stopped with SIGKILL.
stop_launched() {
  [ -n "$launched" ] || return 0
  kill -KILL "$launched" 2>/dev/null
  wait "$launched" 2>/dev/null
  launched=""
}
cleanup() {
  stop_launched
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

timeout 60 cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; echo "FAIL: cmake --install" >&2; exit 1; }

# --- the installed files ------------------------------------------------------
for f in bin/quorvi bin/quorvi-launch; do
  [ -f "$prefix/$f" ] && [ -x "$prefix/$f" ] || fail "$f missing or not executable"
done
for f in share/applications/quorvi.desktop share/icons/hicolor/scalable/apps/quorvi.svg \
         share/man/man1/quorvi.1 share/quorvi/starter-quorvi.ini; do
  [ -s "$prefix/$f" ] || fail "$f missing or empty"
done
cmp -s "$prefix/share/quorvi/starter-quorvi.ini" "$source_dir/scripts/starter-quorvi.ini" ||
  fail "installed starter settings differ from scripts/starter-quorvi.ini"

# Each PNG must be a PNG of the size its folder names: width and height are
# the two big-endian words after the signature and the IHDR header.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}'; }
for size in 16 32 48 64 128 256; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/quorvi.png"
  if [ ! -f "$png" ]; then fail "no ${size}x${size} icon"; continue; fi
  [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
    fail "${size}x${size} icon is not a PNG"
  [ "$(png_size "$png")" = "${size}x${size}" ] ||
    fail "${size}x${size} icon is $(png_size "$png")"
done
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/quorvi.svg" || fail "scalable icon is not SVG"

# --- the desktop entry ----------------------------------------------------------
entry="$prefix/share/applications/quorvi.desktop"
if ! out=$(timeout 30 desktop-file-validate "$entry" 2>&1) || [ -n "$out" ]; then
  fail "desktop-file-validate: $out"
fi
grep -qx 'Icon=quorvi' "$entry" || fail "the entry does not name the quorvi icon"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[ "${exec_line%% *}" = quorvi-launch ] || fail "the entry runs '$exec_line', not quorvi-launch"

# --- the manual page ------------------------------------------------------------
man_page="$prefix/share/man/man1/quorvi.1"
if ! warnings=$(timeout 30 groff -man -Tutf8 -ww -z "$man_page" 2>&1) || [ -n "$warnings" ]; then
  fail "the manual page does not render cleanly: $warnings"
fi
rendered=$(timeout 30 groff -man -Tutf8 -P-cbou "$man_page" 2>/dev/null)
for section in NAME SYNOPSIS DESCRIPTION FILES ENVIRONMENT "SEE ALSO"; do
  grep -qx "$section" <<<"$rendered" || fail "the manual page has no $section section"
done

# --- the launcher ------------------------------------------------------------
# launch DATA_FOLDER ENV...: starts the entry's Exec line with the given
# environment, waits until it has become the installed program, and checks
# that it runs in DATA_FOLDER; the program is then stopped.
launch() {
  local folder=$1; shift
  env -i PATH="$prefix/bin:/usr/bin:/bin" QT_QPA_PLATFORM=offscreen \
      ASAN_OPTIONS="${ASAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" "$@" \
      $exec_line >"$work/launch.log" 2>&1 &
  launched=$!
  local exe=""
  for _ in $(seq 200); do
    exe=$(readlink "/proc/$launched/exe" 2>/dev/null || true)
    [ "$exe" = "$prefix/bin/quorvi" ] && break
    kill -0 "$launched" 2>/dev/null || break
    sleep 0.1
  done
  if [ "$exe" != "$prefix/bin/quorvi" ]; then
    fail "the launcher did not become $prefix/bin/quorvi (it is '$exe')"
    cat "$work/launch.log" >&2
  else
    # Still running a moment later: the program came up rather than failing.
    sleep 1
    kill -0 "$launched" 2>/dev/null || { fail "quorvi exited at once"; cat "$work/launch.log" >&2; }
    [ "$(readlink "/proc/$launched/cwd" 2>/dev/null)" = "$folder" ] ||
      fail "quorvi runs in '$(readlink "/proc/$launched/cwd" 2>/dev/null)', not in $folder"
  fi
  stop_launched
}

login=$(id -un)
# First run with XDG_DATA_HOME: the folder and a starter file naming the user.
mkdir -p "$work/home"
launch "$work/xdg/quorvi" HOME="$work/home" XDG_DATA_HOME="$work/xdg"
ini="$work/xdg/quorvi/quorvi.ini"
if [ -f "$ini" ]; then
  grep -qx "nickname=$login" "$ini" || fail "starter nickname is not $login"
  grep -qx "userid=$login" "$ini" || fail "starter userid is not $login"
  grep -qx 'realname=..*' "$ini" || fail "starter realname is empty"
  [ "$(grep -c '^nickname=' "$ini")" = 1 ] || fail "nickname set more than once"
  diff <(grep -v -e '^nickname=' -e '^realname=' -e '^userid=' "$ini") \
       <(grep -v -e '^nickname=' -e '^realname=' -e '^userid=' "$source_dir/scripts/starter-quorvi.ini") \
       >/dev/null || fail "the starter file lost or changed other settings"
  [ -w "$ini" ] || fail "the starter file is not writable"
else
  fail "no starter quorvi.ini in $work/xdg/quorvi"
fi
[ ! -e "$work/home/.local" ] || fail "XDG_DATA_HOME was set, yet the home folder was used"

# Without XDG_DATA_HOME the folder is under HOME, and settings already there
# are kept as they are.
kept="$work/home/.local/share/quorvi"
mkdir -p "$kept"
printf 'nickname=kept\nserver=irc.example\n' >"$kept/quorvi.ini"
cp "$kept/quorvi.ini" "$work/expected.ini"
launch "$kept" HOME="$work/home"
cmp -s "$kept/quorvi.ini" "$work/expected.ini" || fail "an existing quorvi.ini was changed"

# Without a display the launcher says so and leaves no folder behind.
status=0
env -i PATH="$prefix/bin:/usr/bin:/bin" HOME="$work/nodisplay" XDG_DATA_HOME="$work/nodisplay" \
  timeout 30 $exec_line >"$work/nodisplay.log" 2>&1 || status=$?
[ "$status" = 2 ] || fail "without a display the launcher exited with $status, not 2"
grep -q 'needs a display' "$work/nodisplay.log" || fail "without a display the launcher did not say so"
[ ! -e "$work/nodisplay" ] || fail "without a display the launcher still made the data folder"

if [ "$failures" -gt 0 ]; then
  echo "$failures install check(s) failed" >&2
  exit 1
fi
echo "install checks passed"

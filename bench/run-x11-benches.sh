#!/usr/bin/env bash
# run-x11-benches.sh BUILD_DIR [SIZE...] : the benchmarks that need an X session (capture, hotkey to editor,
# the editor through a real window, memory over capture-and-save cycles in process and of the resident
# program read from outside), each under a private Xvfb with
# openbox at each screen size (default 1920x1080 and 3840x2160), and the program's own memory idle in the
# tray. Extra Google Benchmark flags go in BENCH_FLAGS. Run it on an idle machine: figures taken beside
# other work vary by a third or more.
set -u
build=$(cd "${1:?usage: run-x11-benches.sh BUILD_DIR [WxH...]}" && pwd)
shift
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(1920x1080 3840x2160)
export HOME=$(mktemp -d) XDG_RUNTIME_DIR=$(mktemp -d)
chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS
for size in "${sizes[@]}"; do
  echo "=== screen $size"
  exec 3>"$HOME/display"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$HOME/display" ] && break; sleep 0.05; done
  exec 3>&-
  export DISPLAY=":$(cat "$HOME/display")"
  : >"$HOME/display"
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  sleep 1
  for name in CaptureBench HotkeyToAreaOverlayBench HotkeyToEditorBench HotkeyToThumbnailBench EditorBench MemoryBench; do
    echo "== $name"
    GLIMRA_PLATFORM=x11 QT_QPA_PLATFORM=xcb GLIMRA_SCREENCAPTURE="$build/glimra-screencapture" \
      timeout 600 "$build/bench/bench_$name" ${BENCH_FLAGS:-} 2>&1 |
      grep -vE '^\*\*\*|^-+$|^Run on|^CPU|^  L[0-9]|^Load'
  done
  echo "== HotkeyToFileBench"
  timeout 300 "$build/bench/bench_HotkeyToFileBench"
  # The resident program from outside: capture-and-save cycles through its hotkey and Ctrl+S.
  echo "== ResidentMemoryBench"
  timeout 900 "$build/bench/bench_ResidentMemoryBench" --cycles "${GLIMRA_MEMORY_CYCLES:-50}"
  # The program itself idle in the tray: its resident memory read from outside once it has settled.
  echo "== tray idle"
  trayer --edge top --align right --widthtype pixel --width 100 --height 24 >/dev/null 2>&1 &
  tray=$!
  sleep 1
  echo "== StartToTrayBench"
  dbus-run-session -- "$build/bench/bench_StartToTrayBench" --runs "${GLIMRA_TRAY_RUNS:-15}"
  dbus-run-session -- bash -c '"$1/glimra" >/dev/null 2>&1 & p=$!; sleep 20
    grep -E "^(VmRSS|VmHWM)" /proc/$p/status; grep "^Pss:" /proc/$p/smaps_rollup
    kill $p; wait $p 2>/dev/null' bash "$build"
  kill $tray 2>/dev/null
  kill $wm $xvfb 2>/dev/null
  wait $wm $xvfb 2>/dev/null
done

#!/usr/bin/env bash
# glimra.sh run [args...]  - install what is missing, build, start Glimra
# glimra.sh test [ctest args...] - install what is missing, build, run every test in a private X session
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${GLIMRA_BUILD_DIR:-$root/build}

sudo_() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

install_deps() {
    local missing=()
    while read -r pkg; do
        [ -z "$pkg" ] && continue
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
    done < scripts/deps
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        sudo_ apt-get update -q
        DEBIAN_FRONTEND=noninteractive sudo_ apt-get install -y -q --no-install-recommends "${missing[@]}"
    fi
    if [ -f tests/support/s3/package.json ] && [ ! -d tests/support/s3/node_modules ] && [ "${1:-}" = test ]; then
        # NodeSource's nodejs carries npm (and conflicts with Debian's npm package); Debian's needs it apart.
        if ! command -v npm >/dev/null; then
            DEBIAN_FRONTEND=noninteractive sudo_ apt-get install -y -q --no-install-recommends npm
        fi
        (cd tests/support/s3 && npm ci --no-audit --no-fund --silent)
    fi
}

build() {
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    # GLIMRA_TARGETS narrows the build to some targets (for working on one room).
    # shellcheck disable=SC2086
    cmake --build "$build" -j "${GLIMRA_JOBS:-$(nproc)}" ${GLIMRA_TARGETS:+--target $GLIMRA_TARGETS}
}

# The document and editor tests again, built with AddressSanitizer (a separate build folder).
build_asan() {
    cmake -S . -B "$build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGLIMRA_ASAN=ON -DGLIMRA_BENCH=OFF >/dev/null
    cmake --build "$build-asan" -j "${GLIMRA_JOBS:-$(nproc)}" --target test_document test_editor
}

# The program's path as one argument of a desktop entry's Exec line: bare where it can be, quoted only
# where the freedesktop desktop-entry rules ask (a reserved character), since the generic xdg-open runs the first word
# of the line as it stands and cannot run a quoted one.
exec_argument() {
    local p=${1//%/%%}
    case $p in
    *[[:space:]\"\'\\\>\<~\|\&\;\$\*\?\#\(\)\`]*)
        p=${p//\\/\\\\\\\\}
        p=${p//\"/\\\\\"}
        p=${p//\`/\\\\\`}
        p=${p//\$/\\\\\$}
        printf '"%s"' "$p"
        ;;
    *) printf '%s' "$p" ;;
    esac
}

# Registers glimra:// links and image files with the desktop, pointing at this build.
install_desktop_entry() {
    local apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications" line program
    mkdir -p "$apps"
    program=$(exec_argument "$build/glimra")
    while IFS= read -r line; do
        case $line in
        "Exec=glimra "*) line="Exec=$program ${line#Exec=glimra }" ;;
        esac
        printf '%s\n' "$line"
    done <resources/glimra.desktop >"$apps/glimra.desktop"
    if command -v xdg-mime >/dev/null; then
        xdg-mime default glimra.desktop x-scheme-handler/glimra || true
    fi
}

run_tests() {
    export HOME XDG_RUNTIME_DIR
    HOME=$(mktemp -d) XDG_RUNTIME_DIR=$(mktemp -d)
    chmod 700 "$XDG_RUNTIME_DIR"
    unset DBUS_SESSION_BUS_ADDRESS XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME
    exec 3>"$HOME/display"
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$HOME/xvfb.log" 2>&1 &
    local xvfb=$!
    for _ in $(seq 200); do [ -s "$HOME/display" ] && break; sleep 0.05; done
    exec 3>&-
    export DISPLAY=":$(cat "$HOME/display")"
    export GLIMRA_BUILD_DIR="$build"
    local rc=0
    dbus-run-session -- bash -c '
      echo -n ci-pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null
      openbox --sm-disable >"$HOME/openbox.log" 2>&1 & WM=$!
      for i in $(seq 200); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.05; done
      trayer --edge top --align right --widthtype pixel --width 100 --height 24 >"$HOME/trayer.log" 2>&1 & TRAY=$!
      for i in $(seq 200); do xdotool search --classname trayer >/dev/null 2>&1 && break; sleep 0.05; done
      asan=0
      if [ -n "${GLIMRA_ASAN_DIR:-}" ]; then
        for t in test_document test_editor; do
          echo "== $t under AddressSanitizer"
          ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen "$GLIMRA_ASAN_DIR/tests/$t" --gtest_brief=1 || asan=1
        done
      fi
      # The whole run takes each X11 binary once, whole; the entries of single X11 tests are for picking.
      [ $# -gt 0 ] || set -- -LE x11-single
      ctest --test-dir "$GLIMRA_BUILD_DIR" --output-on-failure -j "$(nproc)" "$@"; rc=$?
      [ $asan -eq 0 ] || { echo "The AddressSanitizer run failed."; [ $rc -ne 0 ] || rc=1; }
      # The session ends in order: the tray and the window manager, then the services the bus started (the
      # notification daemon, the keyring) while the bus is still there, so none of them outlives it.
      kill $TRAY $WM 2>/dev/null; wait $TRAY $WM 2>/dev/null
      for name in org.freedesktop.Notifications org.freedesktop.secrets; do
        pid=$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
              org.freedesktop.DBus.GetConnectionUnixProcessID "string:$name" 2>/dev/null | awk "{print \$2}")
        [ -n "$pid" ] || continue
        kill "$pid" 2>/dev/null
        for i in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
      done
      exit $rc' bash "$@" || rc=$?
    kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null || true
    return $rc
}

cmd=${1:-}
shift || true
case "$cmd" in
run)
    install_deps run
    # The program and what it loads or starts; the tests and benchmarks are built by "test".
    GLIMRA_TARGETS=${GLIMRA_TARGETS:-glimra glimra-screencapture glimra-vision} build
    install_desktop_entry
    exec "$build/glimra" "$@"
    ;;
desktop-entry)
    # Only the registration that "run" makes (the tests check it with xdg-open).
    install_desktop_entry
    ;;
test)
    install_deps test
    build
    # A narrowed run (ctest arguments given) skips the sanitizer build.
    if [ $# -eq 0 ]; then
        build_asan
        export GLIMRA_ASAN_DIR="$build-asan"
    fi
    run_tests "$@"
    ;;
*)
    echo "usage: $0 run [args...] | test [ctest args...] | desktop-entry" >&2
    exit 2
    ;;
esac

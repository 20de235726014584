#!/usr/bin/env bash
# Makes the tutorial's pictures: the application's own windows, drawn on a virtual X display at
# one fixed size (main window 1440 × 900) and in one font on a demo show, written as
# src/guide/shots/tutorial-<name>.jpg and listed in src/guide/tutorial_shots.qrc. Prints
# where the control each pictured step names sits, in fractions of the picture: the highlights of
# src/guide/Tutorial.cpp are those places (tests/guide/shots_guitest.cpp checks them).
#
#   scripts/tutorial-shots.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
probe="$build/tools/zevor-probe"
[ -x "$probe" ] || { echo "manca $probe: prima scripts/build.sh" >&2; exit 1; }
out="$root/src/guide/shots"
mkdir -p "$out"
xvfb-run -a -s "-screen 0 1920x1200x24" env QT_QPA_PLATFORM=xcb "$probe" tutorial-shots shots "$out"
{
  echo '<RCC>'
  echo '  <qresource prefix="/tutorial">'
  for f in "$out"/tutorial-*.jpg; do echo "    <file alias=\"$(basename "$f")\">shots/$(basename "$f")</file>"; done
  echo '  </qresource>'
  echo '</RCC>'
} > "$root/src/guide/tutorial_shots.qrc"
if command -v identify >/dev/null; then identify "$out"/tutorial-*.jpg; fi

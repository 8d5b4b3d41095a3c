#!/usr/bin/env bash
# Run under a virtual display (xvfb-run): starts the shell with "$@", finds its window and clicks
# through the X server, in turn, at each point of CLICKS (percentages of the window's width and
# height, "x,y x,y ..."), four clicks a second, until the shell ends. Exits with the shell's exit
# code.
set -u
export SDL_AUDIODRIVER=dummy
read -r -a points <<< "${CLICKS:-50,50}"
"$@" &
shell=$!
window=""
turn=0
for _ in $(seq 1 960); do
  kill -0 "$shell" 2>/dev/null || break
  [[ -n "$window" ]] || window=$(xdotool search --name '^lifeshell$' 2>/dev/null | head -n 1)
  if [[ -n "$window" ]]; then
    WIDTH=0 HEIGHT=0
    eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null)"
    if (( WIDTH > 0 && HEIGHT > 0 )); then
      point=${points[turn % ${#points[@]}]}
      turn=$((turn + 1))
      x=$((WIDTH * ${point%,*} / 100)) y=$((HEIGHT * ${point#*,} / 100))
      xdotool mousemove --window "$window" "$x" "$y" click 1 2>/dev/null
    fi
  fi
  sleep 0.25
done
kill "$shell" 2>/dev/null
wait "$shell"

#!/usr/bin/env bash
# Takes the window's screenshots for the README under Xvfb: the window at
# start, connected to meter-sim playing family-A readings (DC volts, ohms,
# an overload) and family-B readings (--model bremla), the statistics, and the
# link health window (接続 > 回線の状態) for a family-B meter on the default
# model, and one window per protocol of the model list (meter-sim --model).
# Each shot is the real
# program: meter-sim on a pseudo-terminal, dmmlink pointed at it, "接続"
# clicked through the X server's test extension, the screen grabbed with
# ImageMagick's import. Needs a build (./scripts/build.sh).
set -euo pipefail
[ -n "${DMM_SHOT_TRACE:-}" ] && set -x
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${DMM_SHOT_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" env DMM_SHOT_DISPLAY=1 "$0" "$@"
fi

bin="$root/${BUILD_DIR:-build}"
out="$root/docs/screenshots"
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT
mkdir -p "$out"
cd "$work"

# Replay files: frames as a meter sends them, bytes in hexadecimal.
python3 - <<'PY'
SEG = {'0': 0x3F, '1': 0x06, '2': 0x5B, '3': 0x4F, '4': 0x66, '5': 0x6D, '6': 0x7D,
       '7': 0x07, '8': 0x7F, '9': 0x6F, 'L': 0x38, '-': 0x40, ' ': 0}
A, B, C, D, E, F, G = 1, 2, 4, 8, 16, 32, 64

def alda(digits, point=0, minus=False, ac=False, dc=False, auto=True, rs232=True, **bits):
    b = lambda on, w: w if on else 0
    f = [b(ac, 8) | b(dc, 4) | b(auto, 2) | b(rs232, 1)]
    for pos, ch in enumerate(digits):
        s = SEG[ch]
        lead = minus if pos == 0 else point == pos
        f.append(b(lead, 8) | b(s & E, 4) | b(s & F, 2) | b(s & A, 1))
        f.append(b(s & D, 8) | b(s & C, 4) | b(s & G, 2) | b(s & B, 1))
    g = bits.get
    f.append(b(g('micro'), 8) | b(g('nano'), 4) | b(g('kilo'), 2) | b(g('diode'), 1))
    f.append(b(g('milli'), 8) | b(g('percent'), 4) | b(g('mega'), 2) | b(g('fm'), 1))
    f.append(b(g('farad'), 8) | b(g('ohm'), 4) | b(g('rec'), 2) | b(g('hold'), 1))
    f.append(b(g('ampere'), 8) | b(g('volt'), 4) | b(g('hertz'), 2) | b(g('battery'), 1))
    f.append(b(g('celsius'), 1))
    return ' '.join('%02X' % (((k + 1) << 4) | n) for k, n in enumerate(f))

def bremla(hex11):
    # "A", nine payload nibbles, "D": LF, 0x30 | nibble, CR.
    return ' '.join(['0A'] + ['%02X' % (0x30 | int(c, 16)) for c in hex11[1:10]] + ['0D'])

def write(name, frames):
    with open(name, 'w') as fh:
        fh.write('\n'.join(frames) + '\n')

write('volts.txt', [alda('%04d' % v, point=1, dc=True, volt=True)
                    for v in (1229, 1231, 1234, 1236, 1238, 1235, 1233, 1230, 1232, 1237)])
write('ohms.txt', [alda('%04d' % v, point=3, kilo=True, ohm=True)
                   for v in (3302, 3301, 3299, 3298, 3300, 3303, 3304, 3302, 3300, 3299)])
write('overload.txt', [alda('%04d' % v, point=3, kilo=True, ohm=True) for v in (3302, 3301, 3299)]
      + [alda(' 0L ', point=2, mega=True, ohm=True)] * 60)
write('kohms.txt', [alda('%04d' % v, point=1, kilo=True, ohm=True)
                    for v in (3302, 3301, 3299, 3298, 3300, 3303, 3306, 3308, 3307, 3305, 3304, 3302)])
write('bremla.txt', [bremla('A1%04dB00AD' % v) for v in (1229, 1231, 1234, 1236, 1238, 1235, 1233, 1230)]
      + [bremla('A1%04dB00AD' % v) for v in (1232, 1237)])

# A UT61E (es519xx, 22000 counts) on its 22 V range, DC, AUTO: five digits.
def es519xx(digits, rng='1', function=0x3B, status=0x30, option2=0x30 | 0x08 | 0x02):
    f = [ord(rng)] + [ord(c) for c in digits] + [function, status, 0x30, 0x30, option2, 0x30, 0x0D, 0x0A]
    return ' '.join('%02X' % b for b in f)

write('ut61e.txt', [es519xx('%05d' % v) for v in (12339, 12341, 12344, 12346, 12345, 12343, 12340, 12342)])

# A log table saved earlier, for the statistics: an hour of DC volts with a
# few overloads and blank displays, then resistances.
import random, sqlite3
random.seed(5)
db = sqlite3.connect('stats.db')
db.execute('CREATE TABLE log("No" INTEGER, "Time" TEXT, "DC/AC" TEXT, "Value" TEXT, "Nval" REAL, "Unit" TEXT, "AUTO" TEXT)')
rows, t = [], 9 * 3600
for i in range(3600):
    t += 1
    if i < 3000:
        counts = 1234 + random.randint(-6, 6)
        value, nval, unit, mode = '%d.%03d' % divmod(counts, 1000), counts, 'V', 'DC'
        if i % 700 == 350:
            value, nval = '0.L', 4001
        if i % 900 == 10:
            value, nval = '', 0
    else:
        counts = 3300 + random.randint(-4, 4)
        value, nval, unit, mode = '3.%03d' % (counts - 3000), counts, 'k*', ''
    rows.append((i + 1, '%02d:%02d:%02d' % (t // 3600, t // 60 % 60, t % 60), mode, value, nval, unit, 'AUTO'))
db.executemany('INSERT INTO log VALUES (?,?,?,?,?,?,?)', rows)
db.commit()
PY

"$bin/src/dmmlink" --create-log-table Bremladb.db >/dev/null

click() { xdotool mousemove "$1" "$2" click 1; } # x y: a left click at screen coordinates
point() { xdotool mousemove "$1" "$2"; }         # x y: the pointer there, nothing clicked
type_text() { xdotool type -- "$1"; }            # TEXT: its key presses

# start_sim OUT FAMILY REPLAY: meter-sim playing REPLAY over and over, a
# frame every 250 ms; returns once its device is the first line of OUT.
start_sim() {
  "$bin/tools/meter-sim/meter-sim" --family "$2" --replay "$3" --loop --interval 250 >"$1" &
  pids+=($!)
  for _ in $(seq 50); do [ -s "$1" ] && break; sleep 0.1; done
}

window_id() { # title pattern: the first top-level window whose title matches
  local id=""
  for _ in $(seq 50); do
    id=$(xwininfo -root -children 2>/dev/null | awk -v t="$1" '$0 ~ "\"" t {print $1; exit}')
    [ -n "$id" ] && break
    sleep 0.1
  done
  echo "$id"
}

geometry() { # id: x y w h
  local geo; geo=$(xwininfo -id "$1")
  echo "$(awk '/Absolute upper-left X/ {print $4}' <<<"$geo") $(awk '/Absolute upper-left Y/ {print $4}' <<<"$geo")" \
       "$(awk '/Width:/ {print $2}' <<<"$geo") $(awk '/Height:/ {print $2}' <<<"$geo")"
}

# The link explained: a family-B meter on a window left at the default
# (family-A) model. Three quiet seconds later the data indicator's hint and
# 接続 > 回線の状態 name the model; its button switches to it.
link_shots() {
  start_sim sim-link.out b bremla.txt
  local sim=${pids[-1]}
  XDG_STATE_HOME="$work/state-link" "$bin/src/dmmlink" --port "1=$(head -n1 sim-link.out)" &
  local app=$!
  pids+=($app)
  local id; id=$(window_id Gavrel)
  sleep 1
  local x y w h
  read -r x y w h < <(geometry "$id")
  local top=$((y + h - 418))          # the client area, below the menu bar
  click $((x + w - 150)) $((top + 15)) # 接続
  sleep 5
  # The hint of the data indicator, in the scale's upper left corner.
  point $((x + 307)) $((top + 48)); sleep 0.2; point $((x + 308)) $((top + 49)); sleep 2
  import -window root -crop "${w}x${h}+${x}+${y}" +repage "$out/link-hint.png"
  echo "$out/link-hint.png"
  point 5 $((y + h + 60)); sleep 0.5
  # 接続 in the menu bar, then 回線の状態 below the separator.
  click $((x + 72)) $((y + 10)); sleep 1
  click $((x + 113)) $((y + 79)); sleep 1.5
  local health; health=$(window_id 回線の状態)
  import -window "$health" "$out/link-health-other-model.png"
  echo "$out/link-health-other-model.png"
  local hx hy hw hh
  read -r hx hy hw hh < <(geometry "$health")
  click $((hx + 77)) $((hy + 262)) # "bremla に切り替え"
  sleep 3
  import -window "$health" "$out/link-health-receiving.png"
  echo "$out/link-health-receiving.png"
  kill "$app" "$sim" 2>/dev/null || true
  wait "$app" "$sim" 2>/dev/null || true
}

# shot NAME [REPLAY FAMILY [dmmlink options]]
shot() {
  local name=$1 replay=${2:-} family=${3:-a}
  shift $(( $# < 3 ? $# : 3 ))
  local args=()
  if [ -n "$replay" ]; then
    start_sim sim.out "$family" "$replay"
    args+=(--port "1=$(head -n1 sim.out)")
  fi
  # Each shot ends the program with a signal, which leaves its run file as a
  # crash would: a state folder per shot keeps the next start from asking.
  XDG_STATE_HOME="$work/state-$name" "$bin/src/dmmlink" "${args[@]}" "$@" &
  local app=$!
  pids+=($app)
  local id x y w h
  id=$(window_id '(Gavrel|Bremla)')
  sleep 1
  read -r x y w h < <(geometry "$id")
  if [ -n "$replay" ]; then
    # "接続" sits 190 pixels left of the window's right edge, in the top
    # row of the client area below the menu bar (client height 418).
    click $((x + w - 190 + 40)) $((y + h - 418 + 15))
    sleep 4
  fi
  import -window root -crop "${w}x${h}+${x}+${y}" +repage "$out/$name.png"
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  if [ -n "$replay" ]; then kill "${pids[-2]}" 2>/dev/null || true; fi
  echo "$out/$name.png"
}

# model_shot NAME MODEL TITLE SECONDS [meter-sim options]: the window
# reading meter-sim playing MODEL with --model MODEL, taken SECONDS after
# connecting. meter-sim's demonstration, a frame each 0.4 s: DC volts up
# (0-5 s) and down through zero (5-8), kilo-ohms (8-10), an overload (10-12),
# AC volts (12-14), hertz (14-16), kilohertz (16-18), a diode (18-19),
# nanofarads (19-21), degrees (21-24). A meter that answers only when asked
# is asked by the window and answered by meter-sim. TITLE starts the
# window's title.
model_shot() {
  local name=$1 model=$2 title=$3 wait=$4
  shift 4
  rm -f "sim-$name.out"
  "$bin/tools/meter-sim/meter-sim" --model "$model" --interval 400 "$@" >"sim-$name.out" &
  local sim=$!
  pids+=($sim)
  for _ in $(seq 50); do [ -s "sim-$name.out" ] && break; sleep 0.1; done
  XDG_STATE_HOME="$work/state-$name" XDG_CONFIG_HOME="$work/config-$name" \
    "$bin/src/dmmlink" --model "$model" --port "1=$(head -n1 "sim-$name.out")" &
  local app=$!
  pids+=($app)
  local id x y w h
  id=$(window_id "$title")
  sleep 1
  read -r x y w h < <(geometry "$id")
  click $((x + w - 190 + 40)) $((y + h - 418 + 15)) # 接続
  sleep "$wait"
  import -window root -crop "${w}x${h}+${x}+${y}" +repage "$out/$name.png"
  kill "$app" "$sim" 2>/dev/null || true
  wait "$app" "$sim" 2>/dev/null || true
  echo "$out/$name.png"
}

# One window per protocol of the model list beyond the two families.
model_shots() {
  model_shot model-fs9922-ut61d uni-t-ut61d 'UNI-T UT61D' 9.5
  model_shot model-fs9922-vc830 voltcraft-vc830 'Voltcraft VC-830' 19
  model_shot model-es519xx-ut61e uni-t-ut61e 'UNI-T UT61E' 5 --replay ut61e.txt --loop
  model_shot model-ut71x-ut71c uni-t-ut71c 'UNI-T UT71C' 13.5
  model_shot model-metex14-m3640d metex-m3640d 'Metex M-3640D' 20.5
  model_shot model-metex14-4packet-m3860m metex-m3860m 'Metex M-3860M' 5
  model_shot model-vc870 voltcraft-vc870 'Voltcraft VC-870' 16.5
}

# The window 統計 over a log table with rows and a live stream of
# resistances, the upper limit at 3305 counts (3.305 kΩ) switched on.
statistics_shot() {
  local name=statistics
  mkdir -p "$work/stats" && cp stats.db "$work/stats/Bremladb.db"
  rm -f stats-sim.out
  start_sim stats-sim.out a kohms.txt
  (cd "$work/stats" && XDG_STATE_HOME="$work/state-$name" "$bin/src/dmmlink" --port "1=$(head -n1 "$work/stats-sim.out")") &
  local app=$!
  pids+=($app)
  local id x y w h
  id=$(window_id '(Gavrel|Bremla)')
  sleep 1
  read -r x y w h < <(geometry "$id")
  local top=$((y + h - 418))   # the client area's top, below the menu bar
  click $((x + w - 190 + 40)) $((top + 15))   # 接続
  click $((x + 240)) $((top + 188))           # the field Setmax on Panel3, after its "0"
  type_text 3305
  click $((x + 140)) $((top + 192))           # 上限設定
  sleep 6
  # 記録 on the menu bar, then its last item, 統計, at the bottom of the popup.
  xwininfo -root -children >before.txt
  click $((x + 160)) $((y + 11))
  sleep 1
  local popup
  popup=$(xwininfo -root -children | { diff before.txt - || true; } | awk '/^> .*0x/ {print $0}' | grep -o '[0-9]*x[0-9]*+[0-9]*+[0-9]*' | head -n1)
  local pw=${popup%%x*} rest=${popup#*x}
  local ph=${rest%%+*} px=${rest#*+}; px=${px%%+*}
  local py=${popup##*+}
  click $((px + pw / 3)) $((py + ph - 12))
  sleep 3
  local sid
  sid=$(window_id '統計"')
  import -window "$sid" "$out/$name.png"
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  kill "${pids[-2]}" 2>/dev/null || true
  echo "$out/$name.png"
}

# scripts/screenshots.sh takes them all; "statistics", "link" or "models"
# takes those alone.
case "${1:-all}" in
  statistics) statistics_shot ;;
  link) link_shots ;;
  models) model_shots ;;
  *)
    shot window-start
    shot family-a-dc-volts volts.txt a
    shot family-a-ohms ohms.txt a
    shot family-a-overload overload.txt a
    shot family-b-bremla bremla.txt b --model bremla
    statistics_shot
    link_shots
    model_shots
    ;;
esac

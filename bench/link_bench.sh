#!/usr/bin/env bash
# The link's figures, measured on meter-sim:
#
#   bench/link_bench.sh [WAIT_SECONDS] [TRIALS]        (60 and 10)
#
# 1. CPU while waiting to reconnect: build/bench/link-probe keeps a session
#    connected to meter-sim's --link path; meter-sim is ended and the probe's
#    CPU time (from /proc) is read over WAIT_SECONDS while it retries.
#    The same for the real window (build/bench/window-load-probe) connected
#    to a device that is not there.
# 2. Reconnect: TRIALS times, meter-sim is ended, stays away for 0.2 to 2.5 s
#    (so the restart falls anywhere in the retry's second), and a new one is
#    started on the same path; measured from the new simulator's device being
#    there to the first frame the session decodes.
# 3. Detection: build/bench/detection-bench (line time over meter-sim's
#    streams, noise), then `dmmlink --decode auto DEVICE` on live meter-sim
#    streams, from the program's start to its verdict, the 19200 bit/s meter
#    read at 2400 first (meter-sim --speed-check garbles it there).
#
# Needs: cmake --build build --target link-probe detection-bench window-load-probe meter-sim dmmlink
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
wait_seconds=${1:-60}
trials=${2:-10}

echo "== detection, line time (build/bench/detection-bench)"
"$build/bench/detection-bench"
echo

exec python3 - "$build" "$wait_seconds" "$trials" <<'PY'
import os, random, select, signal, statistics, subprocess, sys, tempfile, time

build, wait_seconds, trials = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
sim_bin = os.path.join(build, "tools/meter-sim/meter-sim")
tick = os.sysconf("SC_CLK_TCK")

def start_sim(args):
    p = subprocess.Popen([sim_bin] + args, stdout=subprocess.PIPE, text=True)
    device = p.stdout.readline().strip()
    return p, device

def stop(p):
    if p.poll() is None:
        p.send_signal(signal.SIGTERM)
        p.wait(10)

def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / tick

def next_line(p, want, timeout):
    """The next line of p's stdout holding `want`: (probe ms, monotonic s)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        r, _, _ = select.select([p.stdout], [], [], max(0.0, deadline - time.monotonic()))
        if not r:
            break
        line = p.stdout.readline()
        if not line:
            break
        if want in line:
            return int(line.split()[0]), time.monotonic()
    raise SystemExit(f"no '{want}' within {timeout} s")

work = tempfile.mkdtemp()
link = os.path.join(work, "com1")
sim_args = ["--family", "a", "--loop", "--link", link]

print(f"== waiting to reconnect: link-probe on {link}, {wait_seconds} s")
sim, _ = start_sim(sim_args)
probe = subprocess.Popen([os.path.join(build, "bench/link-probe"), link, str(wait_seconds + trials * 10 + 60)],
                         stdout=subprocess.PIPE, text=True)
next_line(probe, "frame", 10)
stop(sim)
next_line(probe, "lost", 10)
time.sleep(1)
c0, t0 = cpu_seconds(probe.pid), time.monotonic()
time.sleep(wait_seconds)
c1, t1 = cpu_seconds(probe.pid), time.monotonic()
print(f"  session retrying once a second: {c1 - c0:.2f} s of CPU in {t1 - t0:.1f} s = "
      f"{100 * (c1 - c0) / (t1 - t0):.3f}% of one core (clock tick {1000 // tick} ms)")

print(f"== reconnect, {trials} trials")
times = []
for i in range(trials):
    time.sleep(random.uniform(0.2, 2.5))
    sim, _ = start_sim(sim_args)
    there = time.monotonic()
    frame_ms, _ = next_line(probe, "frame", 30)
    times.append(frame_ms / 1000.0 - there)
    stop(sim)
    next_line(probe, "lost", 10)
    print(f"  trial {i + 1}: first frame {times[-1]:.3f} s after the new meter's device was there")
print(f"  median {statistics.median(times):.3f} s, worst {max(times):.3f} s, "
      f"{sum(t <= 2.0 for t in times)} of {trials} within 2 s")
stop(probe)

print(f"== the window waiting for a device that is not there, {wait_seconds} s")
env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
out = subprocess.run([os.path.join(build, "bench/window-load-probe"), os.path.join(work, "ttyUSB9"), str(wait_seconds)],
                     capture_output=True, text=True, env=env).stdout
print("  " + out.splitlines()[0])

print("== dmmlink --decode auto on live meter-sim streams, from the start to the verdict")
cases = [("family a, 2400", ["--family", "a"]), ("family b, 2400", ["--family", "b"]),
         ("family b, 19200, read at 2400 first", ["--family", "b", "--baud", "19200", "--speed-check"])]
for name, args in cases:
    waits = []
    for i in range(trials):
        sim, device = start_sim(args + ["--loop"])
        time.sleep(random.uniform(0.0, 0.25))
        started = time.monotonic()
        dec = subprocess.Popen([os.path.join(build, "src/dmmlink"), "--decode", "auto", device],
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        verdict = dec.stderr.readline().strip()
        waits.append(time.monotonic() - started)
        dec.terminate(); dec.wait(10)
        stop(sim)
    print(f"  {name}: {verdict}; median {statistics.median(waits):.3f} s, worst {max(waits):.3f} s")
PY

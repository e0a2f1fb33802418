#!/usr/bin/env python3
"""Screen recording on a Wayland desktop, judged from the videos, on the private headless sway desk of the
Wayland floor (its 1920x1080 output HEADLESS-1). Needs root: the desk runs as a test user.

  bench/wayland-recording.py [build folder, default build-bench] [seconds, default 20] [latency runs, default 5]

1. Lumetra records the output while bench/flip-pattern, full screen, changes a numbered pattern 30 times a
   second; wf-recorder (Debian's Wayland screen recorder) with the same encoder options records it right
   after. For each: patterns missing and shown twice, and CPU (Lumetra with its encoder, against wf-recorder).
   Then both at once: the patterns one has and the other lacks, which the screen did show.
2. An idle screen: Lumetra's CPU while it records a screen where nothing changes.
3. Capture command to the first frame in the video, and stop command to the finished file, medians.
"""

import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from recording import (cpu_seconds, judge, patterns, record_with_lumetra,  # noqa: E402
                       start_program, timed_recordings)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-bench"))
SECONDS = float(sys.argv[2]) if len(sys.argv) > 2 else 20
RUNS = int(sys.argv[3]) if len(sys.argv) > 3 else 5


def swaymsg(*words):
    return subprocess.run(["swaymsg"] + list(words), capture_output=True, text=True).stdout


class Desk:
    def __init__(self):
        self.work = tempfile.mkdtemp(prefix="lumetra-bench-")
        for folder in ("config/Brenholt", "out"):
            os.makedirs(os.path.join(self.work, folder), exist_ok=True)
        self.env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(self.work, "config"))
        self.env.pop("QT_QPA_PLATFORM", None)
        self.lumetra = None
        self.flipper = None
        swaymsg("focus output HEADLESS-1")

    def flip(self):
        """The pattern window, full screen on the output; the time its count started."""
        self.flipper = subprocess.Popen([os.path.join(BUILD, "bench", "flip-pattern")], env=self.env,
                                        stdout=subprocess.PIPE)
        start = int(self.flipper.stdout.readline().split()[1]) / 1000.0
        time.sleep(0.5)
        swaymsg("fullscreen enable")
        time.sleep(0.5)
        return start

    def unflip(self):
        self.flipper.kill()
        self.flipper.wait()
        time.sleep(0.5)

    def start_lumetra(self):
        out = os.path.join(self.work, "out")
        subprocess.run(["rm", "-rf", out])
        os.makedirs(out)
        with open(os.path.join(self.work, "config/Brenholt/Lumetra.conf"), "w") as config:
            config.write("[General]\npath=%s\nmouse=0\nsaveto=5\narea=0\nlanguage=en\ndesktop_keys_told=1\n"
                         "portal_told=1\n" % out)
        self.lumetra = start_program(BUILD, self.env, os.path.join(os.environ["XDG_RUNTIME_DIR"], "TFrmLumetra"))

    def stop_lumetra(self):
        self.lumetra.send_signal(signal.SIGKILL)
        self.lumetra.wait()
        time.sleep(0.3)

    def command(self, text='{"command":"capture"}'):
        subprocess.run([os.path.join(BUILD, "lumetra"), "--command", text], env=self.env, capture_output=True)

    def record(self, seconds):
        """Lumetra records for `seconds`; its video, and its CPU seconds and its encoder's meanwhile."""
        video = os.path.join(self.work, "out", "Q-001.mp4")
        return (video,) + record_with_lumetra(self, video, seconds)

    def close(self):
        subprocess.run(["rm", "-rf", self.work])


def wf_recorder(desk, seconds):
    video = os.path.join(desk.work, "wf.mp4")
    process = subprocess.Popen(["wf-recorder", "-o", "HEADLESS-1", "-c", "libx264", "-r", "30",
                                "-p", "preset=ultrafast", "-p", "tune=zerolatency", "-p", "crf=25",
                                "-x", "yuv420p", "-y", "-f", video], env=desk.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1)
    before = cpu_seconds(process.pid)
    time.sleep(seconds)
    used = cpu_seconds(process.pid) - before
    process.send_signal(signal.SIGINT)
    process.wait(timeout=30)
    return video, used


def busy(desk):
    desk.flip()
    desk.start_lumetra()
    video, own, enc = desk.record(SECONDS)
    desk.stop_lumetra()
    ours = judge(patterns(video))
    theirs_video, theirs_cpu = wf_recorder(desk, SECONDS)
    theirs = judge(patterns(theirs_video))
    desk.unflip()
    print(f"HEADLESS-1 1920x1080 changing 30 times a second, {SECONDS:.0f} s (CPU in % of one core):")
    print(f"  Lumetra + ffmpeg : {100 * (own + enc) / SECONDS:6.1f} %  (Lumetra {100 * own / SECONDS:.1f} %,"
          f" ffmpeg {100 * enc / SECONDS:.1f} %); patterns missing {ours[0]}, shown twice {ours[1]}"
          f" of {ours[2]} frames")
    print(f"  wf-recorder      : {100 * theirs_cpu / SECONDS:6.1f} %; patterns missing {theirs[0]},"
          f" shown twice {theirs[1]} of {theirs[2]} frames")
    print(f"  ratio            : {(own + enc) / theirs_cpu:.2f}")


def together(desk):
    """Both record the same seconds at once: a pattern one has and the other lacks was on the screen, so the
    one lacking it lost it (the pattern window's own skips and the compositor's show in neither)."""
    desk.flip()
    desk.start_lumetra()
    desk.command()
    theirs_video, _ = wf_recorder(desk, SECONDS / 2)
    desk.command()
    time.sleep(1)
    desk.stop_lumetra()
    desk.unflip()
    ours, theirs = patterns(os.path.join(desk.work, "out", "Q-001.mp4")), patterns(theirs_video)
    low, high = max(min(ours), min(theirs)), min(max(ours), max(theirs))
    ours = {number for number in ours if low <= number <= high}
    theirs = {number for number in theirs if low <= number <= high}
    print(f"Both at once, {SECONDS / 2:.0f} s, {high - low + 1} patterns: Lumetra lacks {len(theirs - ours)}"
          f" that wf-recorder has; wf-recorder lacks {len(ours - theirs)} that Lumetra has;"
          f" neither has {high - low + 1 - len(ours | theirs)}")


def idle(desk):
    desk.start_lumetra()
    video, own, enc = desk.record(SECONDS / 2)
    desk.stop_lumetra()
    print(f"Idle screen, {SECONDS / 2:.0f} s: Lumetra {100 * own / (SECONDS / 2):.1f} %,"
          f" ffmpeg {100 * enc / (SECONDS / 2):.1f} % of one core")


def latency(desk):
    start = desk.flip()
    desk.start_lumetra()
    first, finish = timed_recordings(desk, start, RUNS)
    desk.stop_lumetra()
    desk.unflip()
    print(f"Command to first frame, median of {RUNS}: {first:.0f} ms;"
          f" stop command to finished file: {finish:.0f} ms")


def main():
    if not os.environ.get("SWAYSOCK"):
        subprocess.run([os.path.join(ROOT, "tools", "deps.sh"), "bench"], check=True)
        script = os.path.abspath(__file__)
        os.execvp(os.path.join(ROOT, "tests", "wayland", "run-in-sway.sh"),
                  ["run-in-sway.sh", script, BUILD, str(SECONDS), str(RUNS)])
    desk = Desk()
    try:
        busy(desk)
        together(desk)
        idle(desk)
        latency(desk)
    finally:
        desk.close()


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Recordings as GIF and WebM, on a private 1920x1080 Xvfb desktop with a 1280x720 region frame.

  bench/recording-formats.py [build folder, default build-bench] [seconds, default 10]

1. GIF: a recording of the region while bench/flip-pattern changes its pattern 30 times a second. The time
   from the stop command to the finished GIF and the GIF's size, against ffmpeg's own two passes
   (palettegen, then paletteuse) over the very frames the recording kept, timed in the same run.
2. CPU during the recording, Lumetra and its encoder together, for MP4, WebM and GIF in turn.
"""

import os
import subprocess
import sys
import time

sys.argv = sys.argv[:1] + [sys.argv[1] if len(sys.argv) > 1 else "build-bench", sys.argv[2] if len(sys.argv) > 2 else "10"]
import recording  # noqa: E402  (reads the build folder and seconds from the arguments)
from recording import BUILD, REGION, SECONDS, Desk, cpu_seconds, encoder_of, wait_gone  # noqa: E402

FORMATS = {"mp4": 0, "gif": 1, "webm": 2}


def region_settings(form):
    left, top, width, height = REGION
    return f"area=1\nleft={left - 6}\ntop={top - 25 - 6}\nwidth={width}\nheight={height}\nformat={FORMATS[form]}\n"


def lumetra(desk, *arguments):
    started = time.time()
    subprocess.run([os.path.join(BUILD, "lumetra"), "capture", "--target", "recording", *arguments],
                   env=desk.env, capture_output=True, check=True)
    return time.time() - started


def record(desk, form):
    """Records SECONDS of the region as `form`: CPU seconds of Lumetra and its encoder, the wait after the
    stop command, the file, and (for a GIF) a second name of the frames it kept."""
    desk.start_lumetra(region_settings(form))
    out = os.path.join(desk.work, "out")
    video = os.path.join(out, f"clip.{form}")
    written = os.path.join(out, ".clip.gif.frames.mkv") if form == "gif" else video
    lumetra(desk, "--path", video)
    encoder = None
    while not encoder:
        encoder = encoder_of(written)
        time.sleep(0.01)
    kept = None
    if form == "gif":
        # A second name keeps the frames once the GIF is made and their file removed.
        kept = os.path.join(desk.work, "frames.mkv")
        while not os.path.exists(written):
            time.sleep(0.01)
        os.link(written, kept)
    own, enc = cpu_seconds(desk.lumetra.pid), cpu_seconds(encoder)
    time.sleep(SECONDS)
    own, enc = cpu_seconds(desk.lumetra.pid) - own, cpu_seconds(encoder) - enc
    stopped = time.time()
    stop = subprocess.Popen([os.path.join(BUILD, "lumetra"), "capture", "--target", "recording"], env=desk.env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_gone(encoder)
    frames_done = time.time() - stopped
    stop.wait()
    after_stop = time.time() - stopped
    desk.stop_lumetra()
    if form == "gif":
        print(f"  (GIF: the recording's own run ended {frames_done:.2f} s after the stop command)")
    return own + enc, after_stop, video, kept


def two_passes(frames, work):
    """ffmpeg's own GIF from the frames: its time and its file."""
    palette, gif = os.path.join(work, "palette.png"), os.path.join(work, "ffmpeg.gif")
    started = time.time()
    subprocess.run(["ffmpeg", "-v", "error", "-i", frames, "-vf", "palettegen", "-y", palette], check=True)
    subprocess.run(["ffmpeg", "-v", "error", "-i", frames, "-i", palette, "-lavfi", "paletteuse", "-y", gif],
                   check=True)
    return time.time() - started, gif


def main():
    desk = Desk()
    try:
        flipper, _ = desk.flipper(REGION)
        cpu = {}
        for form in ("mp4", "webm"):
            cpu[form], _, _, _ = record(desk, form)
        cpu["gif"], after_stop, gif, frames = record(desk, "gif")
        theirs, their_gif = two_passes(frames, desk.work)
        flipper.kill()
        ours_size, their_size = os.path.getsize(gif), os.path.getsize(their_gif)
        print(f"GIF of a {REGION[2]}x{REGION[3]} region, {SECONDS:.0f} s (960 px wide, 15 fps):")
        print(f"  Lumetra: {after_stop:.2f} s from the stop command to the finished GIF, {ours_size / 1e6:.2f} MB")
        print(f"  ffmpeg palettegen + paletteuse on the same frames: {theirs:.2f} s, {their_size / 1e6:.2f} MB")
        print(f"  ratios: time {after_stop / theirs:.2f}, size {ours_size / their_size:.3f}")
        print(f"CPU while recording, Lumetra and its encoder, in % of one core over {SECONDS:.0f} s:")
        for form in ("mp4", "webm", "gif"):
            print(f"  {form:5}: {100 * cpu[form] / SECONDS:6.1f} %  ({cpu[form] / cpu['mp4']:.2f} of MP4)")
    finally:
        desk.close()


if __name__ == "__main__":
    main()

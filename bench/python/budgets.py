"""The Python module's three budgets, measured:

1. a 100,000-marker sidecar read into Python objects with every marker field touched, beside
   `xmptemporal tracks --format json` on the same file (whole processes, medians);
2. 8 threads reading 8 files beside one thread reading them all: open alone, open and the
   tracks (the library's read, no Marker object), open and every marker made in Python;
3. indexing 10,000 sidecars of 100 markers with 4 local workers and on a local Dask cluster of
   4 workers, beside one worker.

    PYTHONPATH=build/release/python /usr/bin/python3 bench/python/budgets.py [BUILD_DIR]

REPS (default 5) sets the runs of each measure; SIDECARS (default 10000) the archive's size;
ONLY (1, 2 or 3) runs one of the three.
"""

import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import teshtemporalxmp as tx
from teshtemporalxmp import index

S = tx.TICKS_PER_SECOND
REPS = int(os.environ.get("REPS", "5"))
SIDECARS = int(os.environ.get("SIDECARS", "10000"))
BUILD = sys.argv[1] if len(sys.argv) > 1 else "build/release"
TOOL = os.path.join(BUILD, "tools", "xmptemporal", "xmptemporal")

TOUCH = r"""
import sys
import teshtemporalxmp as tx
n = 0
for t in tx.open(sys.argv[1]).tracks:
    for m in t.markers:
        n += (len(m.name) + len(m.comment) + len(m.type) + m.start + (m.duration or 0)
              + len(m.speaker) + len(m.probability) + len(m.cue_point_type)
              + len(m.cue_point_params) + len(m.location) + len(m.target) + (m.guid is None))
        m.start_seconds, m.end_seconds
"""


def transcript(count, offset=0):
    """A transcript track as recognisers write it: segments 2.5 s apart, speakers, scores."""
    return [tx.Marker(f" Segment {i} of the talk, with a few more words in it.",
                      (offset + i) * 5 * S // 2, 2125 * S // 1000,
                      speaker=f"SPEAKER_{i % 7:02d}", probability=f"0.{50 + i % 50}")
            for i in range(count)]


def sidecar(path, count):
    doc = tx.new("video/mp4")
    doc.add_track("Transcript", "Speech", 1000, transcript(count))
    doc.save(path)


def median(f, reps=REPS):
    times = []
    for _ in range(reps):
        t = time.perf_counter()
        f()
        times.append(time.perf_counter() - t)
    return statistics.median(times)


def run(*cmd, env=None):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, env=env)


def budget_read(work):
    path = os.path.join(work, "big.xmp")
    sidecar(path, 100_000)
    env = dict(os.environ)
    tool = median(lambda: run(TOOL, "tracks", "--format", "json", path))
    py = median(lambda: run(sys.executable, "-c", TOUCH, path, env=env))
    print(f"1. 100,000 markers: xmptemporal tracks --format json {tool:.3f} s, Python objects "
          f"with every field touched {py:.3f} s: {py / tool:.2f}x (budget <= 1.5x)")


def budget_threads(work):
    paths = []
    for i in range(8):
        p = os.path.join(work, f"thread{i}.xmp")
        sidecar(p, 25_000)
        paths.append(p)

    def opened(p):
        tx.open(p)

    def listed(p):  # the tracks, read by the library; no Marker object made
        return [t.name for t in tx.open(p).tracks]

    def made(p):  # every marker as a Python object
        return sum(len(t.markers) for t in tx.open(p).tracks)

    def one(read):
        for p in paths:
            read(p)

    def eight(read):
        threads = [threading.Thread(target=read, args=(p,)) for p in paths]
        for t in threads:
            t.start()
        for t in threads:
            t.join()

    for what, read in (("open", opened), ("open and the tracks", listed),
                       ("open and every marker made", made)):
        t1, t8 = median(lambda: one(read)), median(lambda: eight(read))
        print(f"2. 8 files of 25,000 markers, {what}: one thread {t1:.3f} s, 8 threads "
              f"{t8:.3f} s: {t1 / t8:.2f}x (budget >= 6x)")


def budget_index(work):
    root = os.path.join(work, "archive")
    os.mkdir(root)
    doc = tx.new("video/mp4")
    doc.add_track("Transcript", "Speech", 1000, transcript(100))
    packet = doc.packet()
    for i in range(SIDECARS):
        folder = os.path.join(root, f"{i // 1000:02d}")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, f"clip{i:05d}.xmp"), "w", encoding="utf-8") as f:
            f.write(packet)
    out = os.path.join(work, "markers.jsonl")

    def local(n):
        return lambda: index.main([root, "--out", out, "--workers", str(n)])

    reps = max(1, REPS // 2)
    one = median(local(1), reps)
    four = median(local(4), reps)
    print(f"3. {SIDECARS} sidecars of 100 markers: 1 worker {one:.2f} s, 4 local processes "
          f"{four:.2f} s: {one / four:.2f}x (budget >= 3x)")
    try:
        from distributed import LocalCluster
    except ImportError:
        print("   Dask: skipped (no python3-distributed)")
        return
    for workers in (1, 4):
        with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                          host="127.0.0.1", dashboard_address=None, silence_logs=40) as c:
            t = median(lambda: index.main([root, "--out", out, "--scheduler",
                                           c.scheduler_address]), reps)
        print(f"   local Dask cluster of {workers}: {t:.2f} s: {one / t:.2f}x the one local "
              f"worker (budget >= 2.5x with 4)")


def main():
    if not os.access(TOOL, os.X_OK):
        sys.exit(f"missing {TOOL} (run make release)")
    import logging
    logging.getLogger("distributed").setLevel(logging.ERROR)
    only = os.environ.get("ONLY", "")
    with tempfile.TemporaryDirectory() as work:
        if only in ("", "1"):
            budget_read(work)
        if only in ("", "2"):
            budget_threads(work)
        if only not in ("", "3"):
            return
        sys.stderr = open(os.devnull, "w")  # the index's summary lines
        try:
            budget_index(work)
        finally:
            sys.stderr = sys.__stderr__


if __name__ == "__main__":
    main()

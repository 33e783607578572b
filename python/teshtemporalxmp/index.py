"""An index of the markers of an archive: one row per marker of every sidecar and media file
under a folder, as JSON lines, CSV or an SQLite database with a full-text index on names and
comments.

    python3 -m teshtemporalxmp.index ROOT --out markers.jsonl
    python3 -m teshtemporalxmp.index ROOT --format csv --out markers.csv --workers 8
    python3 -m teshtemporalxmp.index ROOT --db markers.sqlite
    python3 -m teshtemporalxmp.index ROOT --out markers.jsonl --scheduler tcp://10.0.0.5:8786

Files are read in the order of the walk (folders and names sorted) and their rows come out in
that order whatever runs them: local processes (--workers N, default the local cores), threads
(--threads) or a Dask distributed cluster (--scheduler), whose workers import this package and
see ROOT at the same path. Workers that see the output's folder (local processes, a cluster
on one machine or on a shared file system) hand their rows over in files of a folder made
beside the output (or in TMPDIR for standard output), each removed once its rows are written
out; others send them to the run. A file that cannot be read is listed on standard error with its
error and counted; the run goes on, and ends with status 2.
"""

import argparse
import json
import os
import shutil
import sqlite3
import sys
import tempfile

from . import TICKS_PER_SECOND, XMPError, _core, _sidecars

# The formats the engine finds a packet in by their structure; any other file is left out, so
# that a walk never scans the whole of a file that holds none.
MEDIA_EXTENSIONS = frozenset((
    ".mp4", ".m4v", ".m4a", ".mov", ".qt", ".3gp", ".wav", ".rf64", ".bw64", ".aif", ".aiff",
    ".mp3", ".jpg", ".jpeg", ".png",
))

COLUMNS = ("file", "track", "track_type", "marker", "name", "comment", "type", "start",
           "end", "start_ticks", "duration_ticks", "end_ticks", "speaker", "probability",
           "cue_point_type", "cue_point_params", "location", "target", "guid")

BATCH_FILES = 32  # files a task reads: large enough to outweigh its dispatch


def walk(root):
    """The files under root to index, relative to it, in walk order: every .xmp, and every
    media file without a sidecar beside it (its sidecar is indexed instead)."""
    out = []
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        names = set(files)
        rel = os.path.relpath(folder, root)
        for name in sorted(files):
            ext = os.path.splitext(name)[1].lower()
            if ext == ".xmp":
                pass
            elif ext in MEDIA_EXTENSIONS:
                exact, stem = _sidecars(name)
                if exact in names or (stem is not None and stem in names):
                    continue
            else:
                continue
            out.append(name if rel == "." else os.path.join(rel, name))
    return out


def _seconds(ticks):
    return None if ticks is None else ticks / TICKS_PER_SECOND


def _read(path):
    """The document of one file; None for a media file without XMP."""
    try:
        return _core.Doc.from_file(path, "")
    except XMPError as e:
        if e.id == 14 and not path.lower().endswith(".xmp"):
            return None  # a media file that holds no packet
        raise


def _rows_of(rel, doc):
    _, tracks = doc.tracks()
    dumps = json.JSONEncoder(ensure_ascii=False).encode
    rows = []
    for t in tracks:
        for i, m in enumerate(t.markers):
            end = None if m.duration is None else m.start + m.duration
            rows.append((rel, t.name, t.type, i, m.name, m.comment, m.type,
                         m.start / TICKS_PER_SECOND, _seconds(end), m.start, m.duration, end,
                         m.speaker, m.probability, m.cue_point_type, dumps(m.cue_point_params),
                         m.location, m.target, m.guid))
    return rows


def index_batch_to_file(root, files, fmt, folder):
    """index_batch, its text written to a new file in folder when this worker sees that
    folder: (the file's path, errors, files read, markers); else index_batch's own result.
    Workers on the machine of the run (or on a file system they share with it) hand their
    rows over so, without a copy through a pipe or the cluster's connections."""
    text, errors, read, count = index_batch(root, files, fmt)
    if not os.path.isdir(folder):
        return text, errors, read, count
    fd, path = tempfile.mkstemp(dir=folder)
    with os.fdopen(fd, "wb") as f:
        f.write(text)
    return _PartFile(path), errors, read, count


def index_batch(root, files, fmt):
    """Reads files (relative to root) and returns (their rows: JSON lines or CSV as UTF-8
    bytes for fmt "jsonl" or "csv", a list of tuples for "rows"; [(file, error)]; files
    read; markers). Runs on a worker. The text is written by the library's side, without
    the interpreter's lock, so that threads index in parallel too."""
    parts, rows, errors, read, count = [], [], [], 0, 0
    for rel in files:
        try:
            doc = _read(os.path.join(root, rel))
            read += 1
            if doc is None:
                continue
            if fmt == "rows":
                found = _rows_of(rel, doc)
                rows.extend(found)
                count += len(found)
            else:
                text, n = doc.index_rows(rel, fmt == "jsonl")
                parts.append(text)
                count += n
        except XMPError as e:
            errors.append((rel, str(e)))
        except (OSError, UnicodeError, MemoryError) as e:
            errors.append((rel, f"{type(e).__name__}: {e}"))
    return (rows if fmt == "rows" else b"".join(parts)), errors, read, count


def _batches(files, size=BATCH_FILES):
    return [files[i:i + size] for i in range(0, len(files), size)]


def run(root, fmt, workers=None, threads=False, scheduler=None, parts=None):
    """Yields (part, errors, files read, markers) for each batch of the walk, in walk order.
    parts: the folder in which workers may leave their rows (default the temporary folder)."""
    root = os.path.abspath(root)
    if not os.path.isdir(root):
        raise NotADirectoryError(f"{root}: no such folder")
    batches = _batches(walk(root))
    n = len(batches)
    if scheduler is None:
        workers = workers or os.cpu_count() or 1
        if workers == 1 or n <= 1:
            for b in batches:
                yield index_batch(root, b, fmt)
            return
        if threads:
            from concurrent.futures import ThreadPoolExecutor
            with ThreadPoolExecutor(workers) as pool:
                # Results in submission order: the rows keep the walk's order.
                yield from pool.map(index_batch, [root] * n, batches, [fmt] * n)
            return
    if fmt == "rows":
        task, folder = index_batch, None
    else:
        task, folder = index_batch_to_file, tempfile.mkdtemp(prefix=".index-parts-", dir=parts)
    extra = [] if folder is None else [[folder] * n]
    try:
        if scheduler is not None:
            from distributed import Client  # only a cluster run needs it
            with Client(scheduler, set_as_default=False) as client:
                futures = client.map(task, [root] * n, batches, [fmt] * n, *extra, pure=False)
                for f in futures:
                    yield f.result()
                    f.release()
            return
        from concurrent.futures import ProcessPoolExecutor
        with ProcessPoolExecutor(workers) as pool:
            yield from pool.map(task, [root] * n, batches, [fmt] * n, *extra)
    finally:
        if folder is not None:
            shutil.rmtree(folder, ignore_errors=True)


class _PartFile(str):
    """The path of a file of a batch's rows, left by a worker."""


_SCHEMA = """
CREATE TABLE markers (
  file TEXT NOT NULL, track TEXT, track_type TEXT, marker INTEGER, name TEXT, comment TEXT,
  type TEXT, start REAL, "end" REAL, start_ticks INTEGER, duration_ticks INTEGER,
  end_ticks INTEGER, speaker TEXT, probability TEXT, cue_point_type TEXT,
  cue_point_params TEXT, location TEXT, target TEXT, guid TEXT);
CREATE TABLE bad_files (file TEXT NOT NULL, error TEXT NOT NULL);
"""


def _fts(db):
    for module in ("fts5", "fts4"):
        try:
            db.execute(f"CREATE VIRTUAL TABLE markers_text USING {module}"
                       "(name, comment, content='markers')")
            return module
        except sqlite3.OperationalError:
            continue
    return None


def main(argv=None):
    p = argparse.ArgumentParser(
        prog="python3 -m teshtemporalxmp.index",
        description="Write one row per marker of every sidecar and media file under ROOT.")
    p.add_argument("root", metavar="ROOT", help="the folder walked")
    p.add_argument("--out", default="-", help="the rows file (default standard output)")
    p.add_argument("--format", choices=("jsonl", "csv"), default="jsonl",
                   help="JSON lines (default) or CSV with a header row")
    p.add_argument("--db", help="write an SQLite database instead, with a full-text index "
                                "(table markers_text) on names and comments")
    p.add_argument("--workers", type=int, default=None,
                   help="local processes (default: the cores)")
    p.add_argument("--threads", action="store_true", help="threads instead of processes")
    p.add_argument("--scheduler", metavar="ADDRESS",
                   help="run on the Dask distributed cluster of this scheduler")
    args = p.parse_args(argv)
    if args.workers is not None and args.workers < 1:
        p.error("--workers takes 1 or more")
    if args.db and args.out != "-":
        p.error("--db and --out are two outputs: give one")

    fmt = "rows" if args.db else args.format
    files = markers = 0
    bad = []
    try:
        beside = None if args.out == "-" else os.path.dirname(os.path.abspath(args.out))
        parts = run(args.root, fmt, args.workers, args.threads, args.scheduler, beside)
        if args.db:
            files, markers = _write_db(args.db, parts, bad)
        else:
            files, markers = _write_text(args.out, args.format, parts, bad)
    except (OSError, ImportError) as e:
        print(f"index: {e}", file=sys.stderr)
        return 2
    for rel, error in bad:
        print(f"index: {rel}: {error}", file=sys.stderr)
    print(f"index: {files} files, {markers} markers, {len(bad)} bad files", file=sys.stderr)
    return 2 if bad else 0


def _write_text(out, fmt, parts, bad):
    files = markers = 0
    if out == "-":
        sys.stdout.flush()
    f = sys.stdout.buffer if out == "-" else open(out, "wb")
    try:
        if fmt == "csv":
            f.write((",".join(COLUMNS) + "\n").encode())
        for text, errors, read, count in parts:
            if isinstance(text, _PartFile):
                _append(f, text)
            else:
                f.write(text)
            bad.extend(errors)
            files += read
            markers += count
    finally:
        if out == "-":
            f.flush()
        else:
            f.close()
    return files, markers


def _append(f, path):
    """Copies the file at path to the end of f in the kernel, then removes it."""
    f.flush()
    with open(path, "rb") as part:
        size = os.fstat(part.fileno()).st_size
        offset = 0
        while offset < size:
            sent = os.sendfile(f.fileno(), part.fileno(), offset, size - offset)
            if sent == 0:
                raise OSError(f"{path}: ended early")
            offset += sent
    os.unlink(path)


def _write_db(path, parts, bad):
    # Built beside the target and renamed over it, so that a stopped run leaves the old one.
    folder = os.path.dirname(os.path.abspath(path))
    fd, tmp = tempfile.mkstemp(prefix=".index-", suffix=".sqlite", dir=folder)
    os.close(fd)
    files = markers = 0
    try:
        db = sqlite3.connect(tmp)
        db.executescript(_SCHEMA)
        placeholders = ",".join("?" * len(COLUMNS))
        for rows, errors, read, count in parts:
            db.executemany(f"INSERT INTO markers VALUES ({placeholders})", rows)
            db.executemany("INSERT INTO bad_files VALUES (?, ?)", errors)
            bad.extend(errors)
            files += read
            markers += count
        if _fts(db):
            db.execute("INSERT INTO markers_text(markers_text) VALUES ('rebuild')")
        db.commit()
        db.close()
        os.replace(tmp, path)
    except BaseException:
        os.unlink(tmp)
        raise
    return files, markers


if __name__ == "__main__":
    sys.exit(main())

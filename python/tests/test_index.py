import csv
import json
import sqlite3

import pytest

import teshtemporalxmp as tx
from teshtemporalxmp import index

S = tx.TICKS_PER_SECOND


@pytest.fixture(scope="module")
def archive(tmp_path_factory):
    """Folders of sidecars (a few markers each), a bad one, a media file with a sidecar beside
    it, one without XMP and a file the index leaves out."""
    root = tmp_path_factory.mktemp("archive")
    for folder in ("b", "a", "a/deep"):
        (root / folder).mkdir(parents=True, exist_ok=True)
        for n in range(3):
            doc = tx.new("video/mp4")
            doc.add_track("Transcript", "Speech", 1000, [
                tx.Marker(f"{folder} {n} line {k}", k * S, S, comment=f"said {k}",
                          speaker="Ann", cue_point_params=[("k", str(k))])
                for k in range(n + 1)])
            doc.save(root / folder / f"clip{n}.xmp")
    (root / "b" / "clip0.mp4").write_bytes(b"")  # its sidecar is b/clip0.mp4.xmp
    (root / "b" / "clip0.mp4.xmp").write_bytes((root / "b" / "clip0.xmp").read_bytes())
    (root / "a" / "silent.wav").write_bytes(b"RIFF\x04\0\0\0WAVE")
    (root / "a" / "notes.txt").write_text("not indexed")
    (root / "a" / "broken.xmp").write_text("<x:xmpmeta")
    return root


def run(archive, tmp_path, *extra):
    out = tmp_path / "out"
    status = index.main([str(archive), "--out", str(out), *extra])
    return status, out.read_text()


def test_rows_in_walk_order_and_bad_files_counted(archive, tmp_path, capsys):
    status, text = run(archive, tmp_path, "--workers", "2")
    assert status == 2
    rows = [json.loads(line) for line in text.splitlines()]
    files = [r["file"] for r in rows]
    assert files == sorted(files, key=lambda f: (f.split("/")[:-1], f))  # walk order
    assert "b/clip0.mp4" not in files and "b/clip0.mp4.xmp" in files
    assert len(rows) == 3 * (1 + 2 + 3) + 1
    first = rows[0]
    assert first["file"] == "a/clip0.xmp"
    assert (first["name"], first["start_ticks"], first["end_ticks"], first["end"]) == (
        "a 0 line 0", 0, S, 1.0)
    assert first["cue_point_params"] == [["k", "0"]] and first["speaker"] == "Ann"
    err = capsys.readouterr().err
    assert "a/broken.xmp:" in err and "1 bad files" in err and "silent.wav" not in err


def test_the_same_rows_however_it_runs(archive, tmp_path):
    _, one = run(archive, tmp_path, "--workers", "1")
    _, threads = run(archive, tmp_path, "--workers", "3", "--threads")
    assert threads == one
    _, table = run(archive, tmp_path, "--format", "csv", "--workers", "2")
    rows = list(csv.DictReader(table.splitlines()))
    assert [r["name"] for r in rows] == [json.loads(x)["name"] for x in one.splitlines()]


def test_database_with_full_text_search(archive, tmp_path):
    db_path = tmp_path / "markers.sqlite"
    assert index.main([str(archive), "--db", str(db_path)]) == 2
    db = sqlite3.connect(db_path)
    assert db.execute("SELECT count(*) FROM markers").fetchone()[0] == 19
    hits = db.execute("SELECT m.file, m.start_ticks FROM markers_text t JOIN markers m "
                      "ON m.rowid = t.rowid WHERE markers_text MATCH '\"said 2\"' "
                      "ORDER BY m.rowid").fetchall()
    assert hits == [("a/clip2.xmp", 2 * S), ("a/deep/clip2.xmp", 2 * S), ("b/clip2.xmp", 2 * S)]
    assert db.execute("SELECT file FROM bad_files").fetchall() == [("a/broken.xmp",)]


@pytest.mark.filterwarnings("ignore::DeprecationWarning")
def test_a_dask_cluster_gives_the_rows_of_the_local_run(archive, tmp_path):
    distributed = pytest.importorskip("distributed")
    _, local = run(archive, tmp_path, "--workers", "2")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  host="127.0.0.1", dashboard_address=None,
                                  silence_logs=40) as cluster:
        status, remote = run(archive, tmp_path, "--scheduler", cluster.scheduler_address)
    assert status == 2
    assert remote == local


def test_rows_keep_every_text_and_time_exactly(tmp_path):
    odd = 'say "hi",\nthere \u00e9\u4e2d\\'
    doc = tx.new()
    doc.add_track("T, \"odd\"", "Cue", 25, [
        tx.Marker(odd, -S, None, comment="a\tb\r\nc", cue_point_params=[(odd, "v")]),
        tx.Marker("late", (1 << 62) // S * S, (1 << 62))])
    doc.save(tmp_path / "odd.xmp")
    out = tmp_path / "rows"
    for fmt in ("jsonl", "csv"):
        index.main([str(tmp_path), "--out", str(out), "--format", fmt])
        if fmt == "jsonl":
            rows = [json.loads(line) for line in out.read_text(encoding="utf-8").splitlines()]
        else:
            with open(out, newline="", encoding="utf-8") as f:
                rows = list(csv.DictReader(f))
            for r in rows:
                r["cue_point_params"] = json.loads(r["cue_point_params"])
                for k in ("start_ticks", "duration_ticks", "end_ticks"):
                    r[k] = int(r[k]) if r[k] else None
        first, last = rows
        assert (first["track"], first["name"], first["comment"]) == ('T, "odd"', odd, "a\tb\r\nc")
        assert first["cue_point_params"] == [[odd, "v"]]
        assert (first["start_ticks"], first["duration_ticks"], first["end_ticks"]) == (
            -S, None, None)
        assert last["end_ticks"] == last["start_ticks"] + (1 << 62)  # past the 64-bit range
        assert float(last["start"]) == last["start_ticks"] / S

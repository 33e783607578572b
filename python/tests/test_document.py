import gc
import os
import shutil
import threading
import warnings
from fractions import Fraction

import pytest

import teshtemporalxmp as tx

SAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "samples")
FLAT = os.path.join(SAMPLES, "flat-two-tracks.xmp")
COMPOSED = os.path.join(SAMPLES, "composed-three-levels.xmp")
S = tx.TICKS_PER_SECOND


@pytest.fixture
def flat(tmp_path):
    path = tmp_path / "flat.xmp"
    shutil.copy(FLAT, path)
    return str(path)


def instance_id(path):
    text = open(path, encoding="utf-8").read()
    return text.split("<xmpMM:InstanceID>")[1].split("<")[0]


def test_reads_tracks_and_markers_as_stored():
    doc = tx.open(FLAT)
    chapters, transcript = doc.tracks
    assert (chapters.name, chapters.type, chapters.rate) == ("Chapters", "Chapter", Fraction(25))
    assert transcript.rate == Fraction(30000, 1001)
    first = chapters.markers[0]
    assert (first.name, first.start, first.duration) == ("Opening", 0, 10 * S)
    assert first.cue_point_params == [("chapter", "1")]
    assert first.guid == "9c6f0d2e-3b1a-4f5e-8d7c-1a2b3c4d5e01"
    assert first.end_seconds == Fraction(10)
    # Starts in order, each exact in ticks; an open duration is None.
    starts = [m.start for m in transcript.markers]
    assert starts == sorted(starts)
    assert any(m.duration is None and m.end_seconds is None for m in transcript.markers)
    assert any(m.speaker and m.probability for m in transcript.markers)
    assert all(isinstance(m.start_seconds, Fraction) for m in transcript.markers)


def test_edits_are_saved_and_what_was_not_edited_stays(flat):
    doc = tx.open(flat)
    chapters = doc.track("Chapters")
    chapters.markers[0].name = "Cold open"
    chapters.markers.append(tx.Marker("Extra", 100 * S + 1, None, comment="between frames"))
    doc.remove_track("Transcript")
    doc.save()

    text = open(flat, encoding="utf-8").read()
    assert "<edit:colour>blue</edit:colour>" in text  # another tool's field of the track
    again = tx.open(flat)
    assert [t.name for t in again.tracks] == ["Chapters"]
    by_name = {m.name: m for m in again.tracks[0].markers}
    assert by_name["Cold open"].guid == "9c6f0d2e-3b1a-4f5e-8d7c-1a2b3c4d5e01"
    assert by_name["Cold open"].cue_point_params == [("chapter", "1")]
    # A time between frames of the track is kept to the tick; an open duration stays open.
    assert (by_name["Extra"].start, by_name["Extra"].duration) == (100 * S + 1, None)
    # The document's own Track objects follow the save, and a second edit keeps what the
    # first one kept.
    assert "Extra" in [m.name for m in doc.tracks[0].markers]
    doc.tracks[0].markers[-1].comment = "last"
    doc.save()
    guids = [m.guid for m in tx.open(flat).tracks[0].markers]
    assert guids == [m.guid for m in again.tracks[0].markers]
    assert "<edit:colour>blue</edit:colour>" in open(flat, encoding="utf-8").read()


def test_a_track_whose_markers_nobody_looked_at_is_written_as_read(flat):
    doc = tx.open(flat)
    want = [(m.name, m.start, m.duration, m.guid) for m in tx.open(flat).tracks[0].markers]
    doc.tracks[0].name = "Renamed"  # its markers are never made in Python
    doc.tracks.reverse()
    doc.save()
    again = tx.open(flat)
    assert [t.name for t in again.tracks] == ["Transcript", "Renamed"]
    assert [(m.name, m.start, m.duration, m.guid) for m in again.track("Renamed").markers] == want


def test_a_save_refuses_a_change_made_since_the_read(flat, tmp_path):
    doc = tx.open(flat)
    doc.tracks[0].markers[0].name = "mine"
    other = tx.open(flat)
    other.tracks[0].markers[0].name = "theirs"
    other.save()
    with pytest.raises(tx.XMPError) as e:
        doc.save()
    assert e.value.id == 18
    assert tx.open(flat).tracks[0].markers[0].name == "theirs"
    other.tracks[0].markers[0].name = "theirs again"
    other.save()  # its own save is no change it did not see
    # A new sidecar of a media file is not made over one made meanwhile.
    media = tmp_path / "clip.mov"
    media.write_bytes(b"\0" * 64)
    fresh = tx.open(media)
    shutil.copy(FLAT, tmp_path / "clip.mov.xmp")
    with pytest.raises(tx.XMPError):
        fresh.save()


def test_saves_collections_and_packets_after_an_edit_keep_every_marker(flat):
    doc = tx.open(flat)
    doc.tracks[0].markers[0].name = "edited"
    counts = [len(t.markers) for t in doc.tracks]
    doc.save()
    doc.save()
    doc.collect()
    assert [len(t.markers) for t in tx.from_packet(doc.packet()).tracks] == counts
    assert [len(t.markers) for t in tx.open(flat).tracks] == counts
    assert [len(t.markers) for t in doc.tracks] == counts


def test_a_save_without_changes_keeps_the_instance_id(flat):
    before = instance_id(flat)
    doc = tx.open(flat)
    doc.tracks  # read, not changed
    doc.save()
    assert instance_id(flat) == before
    doc.tracks[0].markers[1].comment = "changed"
    doc.save()
    assert instance_id(flat) != before


def test_open_finds_the_sidecar_as_the_tool_does(tmp_path):
    packet = tx.open(FLAT).packet()
    (tmp_path / "both.mp4.xmp").write_text(packet)
    (tmp_path / "both.xmp").write_text(packet.replace("Chapters", "Stem"))
    (tmp_path / "stem.xmp").write_text(packet)
    (tmp_path / "both.mp4").write_bytes(b"")
    (tmp_path / "stem.mp4").write_bytes(b"")
    # A file the engine scans for its packet, and one that holds none.
    (tmp_path / "inside.bin").write_text("junk " + packet + " junk")
    (tmp_path / "empty.mov").write_bytes(b"\0" * 64)

    with pytest.warns(UserWarning, match="two sidecars"):
        doc = tx.open(tmp_path / "both.mp4")
    assert doc.path == str(tmp_path / "both.mp4.xmp")
    assert doc.tracks[0].name == "Chapters"
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert tx.open(tmp_path / "stem.mp4").path == str(tmp_path / "stem.xmp")

    inside = tx.open(tmp_path / "inside.bin")
    assert inside.tracks[0].name == "Chapters"
    inside.save()
    assert (tmp_path / "inside.bin.xmp").exists()
    assert (tmp_path / "inside.bin").read_text().startswith("junk ")

    fresh = tx.open(tmp_path / "empty.mov")
    assert fresh.tracks == []
    fresh.add_track("Cues", "Cue", 25, [tx.Marker("A", S)])
    fresh.save()
    assert tx.open(tmp_path / "empty.mov.xmp").track("Cues").markers[0].start == S
    assert (tmp_path / "empty.mov").read_bytes() == b"\0" * 64

    with pytest.raises(FileNotFoundError, match="no sidecar"):
        tx.open(tmp_path / "missing.mp4")
    with pytest.raises(IsADirectoryError):
        tx.open(tmp_path)
    with pytest.raises(ValueError, match="never written"):
        inside.save(tmp_path / "empty.mov")


def test_errors_carry_the_engine_id_and_name_the_file(tmp_path):
    bad = tmp_path / "bad.xmp"
    bad.write_text("<x:xmpmeta")
    with pytest.raises(tx.XMPError) as e:
        tx.open(bad)
    assert e.value.id == 9 and "bad.xmp" in str(e.value)
    with pytest.raises(tx.XMPError) as e:
        tx.from_packet(b"<rdf:RDF")
    assert e.value.id in (9, 10)


@pytest.mark.parametrize("call, error", [
    (lambda: tx.from_packet(12), TypeError),
    (lambda: tx.Marker(start=1.5), TypeError),
    (lambda: tx.Marker(start=True), TypeError),
    (lambda: tx.Marker(duration=-1), ValueError),
    (lambda: tx.Marker(start=1 << 63), ValueError),
    (lambda: tx.Marker(name=None), TypeError),
    (lambda: tx.Marker(cue_point_params=[("k",)]), TypeError),
    (lambda: tx.Track("T", rate=0), ValueError),
    (lambda: tx.Track("T", rate="fast"), ValueError),
    (lambda: tx.Track("T", markers=["x"]), TypeError),
    (lambda: tx.parse_rate("f25s0"), ValueError),
    (lambda: tx.format_time(S, None), TypeError),
    (lambda: tx.new().collect(options="sideways"), ValueError),
    (lambda: tx.new().place("clip.xmp", to=0), TypeError),
    (lambda: tx.new().unplace(1), IndexError),
    (lambda: tx.new().save(), ValueError),
    (lambda: tx.Document(), TypeError),
])
def test_wrong_arguments_raise(call, error):
    with pytest.raises(error):
        call()


def test_edits_of_the_wrong_type_are_refused_at_once_or_at_the_save():
    doc = tx.from_packet(open(FLAT, "rb").read())
    m = doc.tracks[0].markers[0]
    with pytest.raises(TypeError):
        m.start = "10"
    with pytest.raises(AttributeError):
        m.guid = "x"
    doc.tracks.append("not a track")
    with pytest.raises(TypeError, match="Track"):
        doc.packet()


def test_tracks_and_markers_outlive_their_document(flat):
    track = tx.open(flat).tracks[0]
    gc.collect()
    assert track.markers[0].name == "Opening"
    # A marker read from one document goes into another as its values.
    other = tx.new("video/mp4")
    other.add_track("Copied", "Chapter", 25, track.markers[:2])
    again = tx.from_packet(other.packet())
    assert [m.name for m in again.tracks[0].markers] == ["Opening", "Interview"]


def test_markers_tracks_and_errors_pickle_as_their_values():
    import pickle
    track = tx.open(FLAT).tracks[0]
    again = pickle.loads(pickle.dumps(track))
    assert (again.name, again.rate, again.markers) == (track.name, track.rate, track.markers)
    with pytest.raises(tx.XMPError):
        tx.from_packet("<x")
    try:
        tx.from_packet("<x")
    except tx.XMPError as e:
        back = pickle.loads(pickle.dumps(e))
        assert (type(back), back.id, str(back)) == (tx.XMPError, e.id, str(e))


def test_place_collect_and_unplace(tmp_path):
    clip = tx.new("video/mp4")
    clip.save(tmp_path / "clip.xmp")
    clip = tx.open(tmp_path / "clip.xmp")
    # Placed with its unsaved edits.
    clip.add_track("Shots", "Cue", 25, [tx.Marker("wide", 1 * S, S), tx.Marker("close", 3 * S, S)])

    seq = tx.new("video/mp4")
    seq.path = str(tmp_path / "seq.xmp")
    seq.place(clip, to=(10 * S, 5 * S), from_=(0, 5 * S))
    seq.place(clip, to=(20 * S, 4 * S), from_=(0, 4 * S), reversed=True)
    ing = seq.ingredients
    assert [(i.to_start, i.to_duration, i.reversed) for i in ing] == [
        (10 * S, 5 * S, False), (20 * S, 4 * S, True)]
    assert ing[0].file_path == "clip.xmp"
    assert [p.instance_id for p in seq.pantry] == [ing[0].instance_id]
    assert seq.pantry[0].document.tracks[0].name == "Shots"

    markers = [(r.name, r.clipped_start, r.clipped_duration, r.mapping)
               for r in seq.collect(options="default,normalize-reversed") if r.form == "marker"]
    assert markers == [("wide", 11 * S, S, "linear"), ("close", 13 * S, S, "linear"),
                       ("close", 20 * S, S, "linear-reversed"),
                       ("wide", 22 * S, S, "linear-reversed")]
    # Without normalizing, a reversed marker runs back from its later end.
    reversed_ = [(r.name, r.start, r.duration) for r in seq.collect() if r.form == "marker"][2:]
    assert reversed_ == [("close", 21 * S, -S), ("wide", 23 * S, -S)]
    window = seq.collect(start=12 * S + S // 2, duration=S,
                         options="base-markers,ingredient-markers")
    assert [(r.name, r.start, r.clipped_start, r.clipped_duration) for r in window] == [
        ("close", 13 * S, 13 * S, S // 2)]

    seq.unplace(2)
    seq.place(clip, to=30 * S, mask=True)
    seq.save()
    saved = tx.open(seq.path)
    assert len(saved.ingredients) == 2
    names = [r.name for r in saved.collect() if r.form == "marker"]
    assert names == ["wide", "close"]  # the masked placement shows none
    ignored = [r.name for r in saved.collect(options=tx.COLLECT_DEFAULT | tx.COLLECT_IGNORE_MASKS)
               if r.form == "marker"]
    assert ignored == ["wide", "close", "wide", "close"]


@pytest.mark.parametrize("text, rate, ticks", [
    ("100f25", None, 4 * S),
    ("100", 25, 4 * S),
    ("100", None, 100 * S),
    ("1001f30000s1001", None, S * 1001 * 1001 // 30000),
    ("maximum", 25, None),
    ("1f11", None, 23092363636),
])
def test_parse_time(text, rate, ticks):
    assert tx.parse_time(text, rate) == ticks


@pytest.mark.parametrize("ticks, rate, text", [
    (4 * S, 25, "100f25"),
    (S, Fraction(30000, 1001), "30f30000s1001"),
    (S, "30000/1001", "30f30000s1001"),
    (0, 25, "0"),
    (None, 25, "maximum"),
])
def test_format_time(ticks, rate, text):
    assert tx.format_time(ticks, rate) == text


def test_parse_rate():
    assert tx.parse_rate("f25") == 25
    assert tx.parse_rate("f30000s1001") == Fraction(30000, 1001)


def test_threads_reading_documents_agree():
    packet = open(COMPOSED, "rb").read()
    want = [(r.name, r.clipped_start) for r in tx.from_packet(packet).collect()]
    results = []

    def work():
        for _ in range(20):
            doc = tx.from_packet(packet)
            results.append([(r.name, r.clipped_start) for r in doc.collect()])

    threads = [threading.Thread(target=work) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == [want] * 80

    # One document shared by threads that read and write it is kept whole.
    shared = tx.from_packet(packet)
    errors = []

    def churn():
        try:
            for _ in range(20):
                shared.collect()
                shared.packet()
        except Exception as e:  # noqa: BLE001 - the test reports any failure
            errors.append(e)

    threads = [threading.Thread(target=churn) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []


@pytest.mark.parametrize("spoil", [
    lambda t, m: object.__delattr__(m, "name"),
    lambda t, m: object.__setattr__(m, "_at", -5),
    lambda t, m: object.__setattr__(m, "_at", 1 << 70),
    lambda t, m: object.__setattr__(m, "_src", "not a snapshot"),
    lambda t, m: object.__setattr__(t, "_at", 99),
    lambda t, m: object.__setattr__(m, "cue_point_params", [("k", 1)]),
    lambda t, m: object.__setattr__(t, "rate", 25.0),
])
def test_objects_spoiled_behind_the_checks_raise_and_never_crash(spoil):
    doc = tx.from_packet(open(FLAT, "rb").read())
    track = doc.tracks[0]
    spoil(track, track.markers[0])
    try:
        doc.packet()
    except (TypeError, ValueError, AttributeError, RuntimeError, OverflowError):
        pass


def test_any_sequence_of_edits_saves_and_reads_keeps_the_document_it_shows(flat):
    """Edits, saves, packets and collections in a seeded random order: after each save the
    file holds exactly what the document shows, guids of the markers it kept included."""
    import random
    rng = random.Random(26)
    doc = tx.open(flat)
    guids = {m.name: m.guid for t in doc.tracks for m in t.markers if m.guid}

    def shown(d):  # markers are stored in start order
        return [(t.name, sorted((m.start, m.name, m.duration) for m in t.markers))
                for t in d.tracks]

    for step in range(60):
        op = rng.choice(["rename", "add", "remove", "retime", "add_track", "drop_track",
                         "save", "packet", "collect", "look"])
        tracks = doc.tracks
        if op == "rename" and tracks and tracks[0].markers:
            m = rng.choice(tracks[0].markers)
            guids.pop(m.name, None)
            m.name = f"renamed {step}"
        elif op == "add" and tracks:
            rng.choice(tracks).markers.append(tx.Marker(f"new {step}", rng.randrange(100) * S, S))
        elif op == "remove" and tracks and tracks[-1].markers:
            tracks[-1].markers.pop(rng.randrange(len(tracks[-1].markers)))
        elif op == "retime" and tracks and tracks[0].markers:
            tracks[0].markers[0].start += S // 25
        elif op == "add_track":
            doc.add_track(f"T{step}", "Cue", 25, [tx.Marker(f"t{step}", S)])
        elif op == "drop_track" and len(tracks) > 1:
            doc.remove_track(tracks[-1].name, all=True)
        elif op == "save":
            want = shown(doc)
            doc.save()
            again = tx.open(flat)
            assert sorted(shown(again)) == sorted(want), f"step {step}"
            for t in again.tracks:
                for m in t.markers:
                    if m.name in guids:
                        assert m.guid == guids[m.name], f"step {step}: {m.name}"
        elif op == "packet":
            assert sorted(shown(tx.from_packet(doc.packet()))) == sorted(shown(doc))
        elif op == "collect":
            doc.collect()
        elif op == "look":
            doc = tx.open(flat)

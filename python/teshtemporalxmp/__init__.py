"""Time-based metadata of media documents in XMP: tracks of time-stamped markers, ingredients
placed over time ranges, the pantry of their XMP, and the collector that maps markers through
nested ingredients onto a document's timeline.

Times are ticks, TICKS_PER_SECOND (254016000000) to the second, as Python ints; an open
duration is None. Rates are fractions.Fraction.

    import teshtemporalxmp as tx
    doc = tx.open("clip.mp4")            # its sidecar clip.mp4.xmp or clip.xmp, else its packet
    for track in doc.tracks:
        for m in track.markers:
            print(track.name, m.name, float(m.start_seconds))

Every failure of the library or its engine is an XMPError, with .id and the engine's message.
"""

import builtins as _builtins
import datetime as _datetime
import os as _os
import warnings as _warnings
from fractions import Fraction

from . import _core

__all__ = [
    "TICKS_PER_SECOND", "XMPError", "Marker", "Track", "Ingredient", "PantryItem", "Record",
    "Document", "open", "from_packet", "new", "parse_time", "format_time", "parse_rate",
    "COLLECT_BASE_REPORT", "COLLECT_COMPONENT_REPORT", "COLLECT_BASE_MARKERS",
    "COLLECT_INGREDIENT_MARKERS", "COLLECT_IGNORE_MASKS", "COLLECT_NORMALIZE_REVERSED",
    "COLLECT_DAG", "COLLECT_DEFAULT",
]

TICKS_PER_SECOND = _core.TICKS_PER_SECOND
XMPError = _core.XMPError

_TICK_MAX = (1 << 63) - 1  # the library's open end; no time may be it


def _text(value, what):
    if not isinstance(value, str):
        raise TypeError(f"{what} must be a str, not {type(value).__name__}")
    return value


def _ticks(value, what, open_ok=False):
    if value is None and open_ok:
        return None
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{what} must be an int of ticks{' or None' if open_ok else ''}, "
                        f"not {type(value).__name__}")
    if not -_TICK_MAX < value < _TICK_MAX:
        raise ValueError(f"{what} is outside the range of ticks")
    return value


def _rate(value, what="rate", none_ok=True):
    """A rate as a positive Fraction: a Fraction, an int, (numerator, denominator), or a text
    "25", "30000/1001", "29.97" or the XMP form "f30000s1001"."""
    if value is None:
        if none_ok:
            return None
        raise TypeError(f"{what} must be given")
    if isinstance(value, bool):
        raise TypeError(f"{what} must be a Fraction, int, (numerator, denominator) or str")
    if isinstance(value, tuple) and len(value) == 2:
        num, den = value
        if isinstance(num, bool) or isinstance(den, bool) or not (
                isinstance(num, int) and isinstance(den, int)):
            raise TypeError(f"{what} must be (numerator, denominator) of ints")
        if den == 0:
            raise ValueError(f"{what} has a zero denominator")
        value = Fraction(num, den)
    elif isinstance(value, str):
        if value.startswith("f"):
            value = parse_rate(value)
        else:
            try:
                value = Fraction(value)
            except (ValueError, ZeroDivisionError):
                raise ValueError(f"bad {what} {value!r}: give 25, 30000/1001, 29.97 or "
                                 f"f30000s1001") from None
    elif isinstance(value, (int, Fraction)):
        value = Fraction(value)
    else:
        raise TypeError(f"{what} must be a Fraction, int, (numerator, denominator) or str, "
                        f"not {type(value).__name__}")
    if value <= 0 or value.numerator > _TICK_MAX or value.denominator > _TICK_MAX:
        raise ValueError(f"{what} must be more than 0 and fit in 64 bits")
    return value


# ---- Markers and tracks ----------------------------------------------------------------------

_MARKER_TEXTS = ("name", "comment", "type", "location", "target", "speaker", "probability",
                 "cue_point_type")


class Marker:
    """One time-stamped marker of a track.

    start and duration are ticks (int); duration is None when open and 0 for a point.
    The texts are str ("" when absent); probability is kept as the text it is stored as.
    cue_point_params is a list of (key, value) pairs of str, duplicates and order kept.
    guid is the stored xmpDM:guid of a marker read from a packet (None otherwise); it is kept
    through a save but cannot be set here.

    Markers read from a document remember what they were read from: a save writes one that
    was not changed back exactly as it was stored, and one that was edited keeps the fields of
    its stored item that no attribute here shows.
    """

    __slots__ = ("name", "comment", "type", "start", "duration", "location", "target",
                 "speaker", "probability", "cue_point_type", "cue_point_params", "guid",
                 "_src", "_at")

    def __init__(self, name="", start=0, duration=0, *, comment="", type="", location="",
                 target="", speaker="", probability="", cue_point_type="",
                 cue_point_params=()):
        setattr_ = object.__setattr__
        for field, value in (("name", name), ("comment", comment), ("type", type),
                             ("location", location), ("target", target), ("speaker", speaker),
                             ("probability", probability), ("cue_point_type", cue_point_type)):
            setattr_(self, field, _text(value, "Marker." + field))
        setattr_(self, "start", _ticks(start, "Marker.start"))
        duration = _ticks(duration, "Marker.duration", open_ok=True)
        if duration is not None and duration < 0:
            raise ValueError("Marker.duration must not be negative (None is open)")
        setattr_(self, "duration", duration)
        setattr_(self, "cue_point_params", _params(cue_point_params))
        setattr_(self, "guid", None)
        setattr_(self, "_src", None)
        setattr_(self, "_at", 0)

    def __setattr__(self, field, value):
        if field in _MARKER_TEXTS:
            value = _text(value, "Marker." + field)
        elif field == "start":
            value = _ticks(value, "Marker.start")
        elif field == "duration":
            value = _ticks(value, "Marker.duration", open_ok=True)
            if value is not None and value < 0:
                raise ValueError("Marker.duration must not be negative (None is open)")
        elif field == "cue_point_params":
            value = _params(value)
        elif field == "guid":
            raise AttributeError("Marker.guid is read from the packet and cannot be set")
        object.__setattr__(self, field, value)

    @property
    def end(self):
        """start + duration in ticks; None when the duration is open."""
        return None if self.duration is None else self.start + self.duration

    @property
    def start_seconds(self):
        """The start in seconds, exact, as a Fraction."""
        return Fraction(self.start, TICKS_PER_SECOND)

    @property
    def end_seconds(self):
        """The end in seconds as a Fraction; None when the duration is open."""
        return None if self.duration is None else Fraction(self.start + self.duration,
                                                           TICKS_PER_SECOND)

    def __reduce__(self):
        # Pickled (for another process or machine) as its values: what it was read from
        # stays here.
        return (_marker_of, (self.name, self.start, self.duration,
                             {f: getattr(self, f) for f in _MARKER_TEXTS if f != "name"},
                             list(self.cue_point_params)))

    def copy(self):
        """A new marker with the same values, remembering nothing it was read from."""
        m = Marker(self.name, self.start, self.duration,
                   cue_point_params=list(self.cue_point_params),
                   **{f: getattr(self, f) for f in _MARKER_TEXTS if f != "name"})
        return m

    def __eq__(self, other):
        if not isinstance(other, Marker):
            return NotImplemented
        return all(getattr(self, f) == getattr(other, f) for f in
                   _MARKER_TEXTS + ("start", "duration", "cue_point_params"))

    __hash__ = None

    def __repr__(self):
        d = "open" if self.duration is None else self.duration
        return f"Marker(name={self.name!r}, start={self.start}, duration={d})"


def _marker_of(name, start, duration, texts, params):
    return Marker(name, start, duration, cue_point_params=params, **texts)


def _params(value):
    out = []
    for pair in value:
        if not isinstance(pair, tuple) or len(pair) != 2:
            raise TypeError("cue_point_params must hold (key, value) pairs of str")
        out.append((_text(pair[0], "a cue point key"), _text(pair[1], "a cue point value")))
    return out


class Track:
    """A named, typed list of markers at one frame rate.

    rate is a Fraction, or None when the packet stores none (the library then counts whole
    seconds). markers is a plain list: append, remove or edit its Marker objects and save the
    document; markers are stored in start order.
    """

    # _markers is None for a read track until its markers are first looked at: reading a
    # document makes no Marker object, and a save writes such a track's markers as read.
    __slots__ = ("name", "type", "rate", "_markers", "_src", "_at")

    def __init__(self, name="", type="", rate=None, markers=()):
        object.__setattr__(self, "name", _text(name, "Track.name"))
        object.__setattr__(self, "type", _text(type, "Track.type"))
        object.__setattr__(self, "rate", _rate(rate, "Track.rate"))
        object.__setattr__(self, "_markers", _markers(markers))
        object.__setattr__(self, "_src", None)
        object.__setattr__(self, "_at", 0)

    @property
    def markers(self):
        """The markers, a list of Marker in start order as read; edit it in place."""
        if self._markers is None:
            object.__setattr__(self, "_markers", self._src.markers(self._at))
        return self._markers

    @markers.setter
    def markers(self, value):
        object.__setattr__(self, "_markers", _markers(value))

    def __setattr__(self, field, value):
        if field in ("name", "type"):
            value = _text(value, "Track." + field)
        elif field == "rate":
            value = _rate(value, "Track.rate")
        object.__setattr__(self, field, value)

    def __reduce__(self):
        return (Track, (self.name, self.type, self.rate, [m.copy() for m in self.markers]))

    def __repr__(self):
        count = len(self._markers) if self._markers is not None else self._src.count(self._at)
        return (f"Track(name={self.name!r}, type={self.type!r}, rate={self.rate!r}, "
                f"{count} markers)")


def _markers(value):
    out = list(value)
    for m in out:
        if not isinstance(m, Marker):
            raise TypeError(f"a track holds Marker objects, not {type(m).__name__}")
    return out


_core.set_classes(Track, Marker)


# ---- Ingredients, pantry, collections -----------------------------------------------------

class Ingredient:
    """One ingredient of a document: a document placed over a stretch of its timeline.

    fields holds every stored text by name (instance_id, document_id, file_path, to_part,
    from_part, part_mapping, mask_markers, ...); to_start, to_duration (on this document's
    timeline) and from_start, from_duration (on the ingredient's) are its parts read as
    ticks, durations None when open, as the collector reads them.
    """

    __slots__ = ("key", "instance_id", "document_id", "file_path", "part_mapping", "masked",
                 "to_start", "to_duration", "from_start", "from_duration", "fields")

    def __init__(self, fields):
        self.fields = dict(fields)
        self.key = self.fields["key"]
        self.instance_id = self.fields["instance_id"]
        self.document_id = self.fields["document_id"]
        self.file_path = self.fields["file_path"]
        self.part_mapping = self.fields["part_mapping"]
        self.masked = self.fields["mask_markers"] == "All"
        self.to_start, self.to_duration = _part(self.fields["to_part"])
        self.from_start, self.from_duration = _part(self.fields["from_part"])

    @property
    def reversed(self):
        return self.part_mapping == "linear-reversed"

    def __repr__(self):
        return (f"Ingredient(instance_id={self.instance_id!r}, file_path={self.file_path!r}, "
                f"to_part={self.fields['to_part']!r}, from_part={self.fields['from_part']!r})")


def _part(text):
    start, duration, _ = _core.parse_part(text)
    return start, (None if duration == _TICK_MAX else duration)


class PantryItem:
    """One document's XMP in a document's pantry: instance_id, document_id, title, and
    document, a Document of that copy (it has no file: save it with a path)."""

    __slots__ = ("instance_id", "document_id", "title", "document")

    def __init__(self, instance_id, document):
        self.instance_id = instance_id
        self.document = document
        ids = document._core.identity()
        self.document_id = ids["document_id"]
        self.title = ids["title"]

    def __repr__(self):
        return f"PantryItem(instance_id={self.instance_id!r}, title={self.title!r})"


COLLECT_BASE_REPORT = 0x01
COLLECT_COMPONENT_REPORT = 0x02
COLLECT_BASE_MARKERS = 0x04
COLLECT_INGREDIENT_MARKERS = 0x08
COLLECT_IGNORE_MASKS = 0x10
COLLECT_NORMALIZE_REVERSED = 0x20
COLLECT_DAG = 0x40
COLLECT_DEFAULT = 0x0F

_OPTION_NAMES = {
    "base-report": COLLECT_BASE_REPORT, "component-report": COLLECT_COMPONENT_REPORT,
    "base-markers": COLLECT_BASE_MARKERS, "ingredient-markers": COLLECT_INGREDIENT_MARKERS,
    "ignore-masks": COLLECT_IGNORE_MASKS, "normalize-reversed": COLLECT_NORMALIZE_REVERSED,
    "dag": COLLECT_DAG, "default": COLLECT_DEFAULT,
}


def _options(value):
    if isinstance(value, bool):
        raise TypeError("options must be an int, a str of names or a list of names")
    if isinstance(value, int):
        if not 0 <= value <= 0x7F:
            raise ValueError("options are the collector's bits, 0 to 0x7F")
        return value
    if isinstance(value, str):
        value = [v.strip() for v in value.split(",") if v.strip()]
    bits = 0
    for name in value:
        if not isinstance(name, str):
            raise TypeError("option names must be str")
        if name not in _OPTION_NAMES:
            raise ValueError(f"unknown option {name!r}: one of {', '.join(_OPTION_NAMES)}")
        bits |= _OPTION_NAMES[name]
    return bits


class Record:
    """One record of a collection: form "level" (a document level entered: the base document,
    or an ingredient's copy) or "marker" (a marker found through a level).

    level is the instance ID of the level it was found through; track and track_type name
    the marker's track. start and duration are the marker mapped onto the timeline (None on
    level records); clipped_start and clipped_duration the same clipped to the window and to
    the placement it shows through (for a level, the stretch of the timeline it occupies);
    mapping is "linear" or "linear-reversed". Durations are None when open; a marker seen
    through a reversed placement runs back from its later end (a negative duration) unless
    the collection normalizes reversed records (COLLECT_NORMALIZE_REVERSED).
    """

    __slots__ = ("form", "level", "component_instance_id", "track", "track_type", "name",
                 "comment", "type", "location", "target", "speaker", "probability",
                 "cue_point_type", "cue_point_params", "mapping", "start", "duration",
                 "clipped_start", "clipped_duration")

    def __init__(self, fields):
        for k, v in fields.items():
            setattr(self, k, v)

    @property
    def start_seconds(self):
        return None if self.start is None else Fraction(self.start, TICKS_PER_SECOND)

    @property
    def end_seconds(self):
        if self.start is None or self.duration is None:
            return None
        return Fraction(self.start + self.duration, TICKS_PER_SECOND)

    @property
    def clipped_start_seconds(self):
        return Fraction(self.clipped_start, TICKS_PER_SECOND)

    @property
    def clipped_end_seconds(self):
        if self.clipped_duration is None:
            return None
        return Fraction(self.clipped_start + self.clipped_duration, TICKS_PER_SECOND)

    def __repr__(self):
        if self.form == "level":
            return f"Record(level {self.component_instance_id!r} at {self.clipped_start})"
        return f"Record(marker {self.name!r} of {self.track!r} at {self.clipped_start})"


# ---- Documents -----------------------------------------------------------------------------

class Document:
    """A document's XMP, read from a file (open), a packet (from_packet) or made new (new).

    path is the sidecar that save() writes when given no path (None for a document made from
    a packet); source is the file it was read from or describes, a sidecar or a media file
    (None for a packet or a new document).
    """

    __slots__ = ("_core", "_tracks", "_snap", "_stored", "path", "source")

    def __init__(self):
        raise TypeError("use teshtemporalxmp.open(path), from_packet(packet) or new()")

    @classmethod
    def _wrap(cls, core, path=None, source=None):
        doc = object.__new__(cls)
        doc._core = core
        doc._tracks = None
        doc._snap = None
        doc._stored = False
        doc.path = path
        doc.source = source
        return doc

    # -- tracks

    @property
    def tracks(self):
        """The tracks, a list of Track read on first use; edit it in place and save."""
        if self._tracks is None:
            self._snap, self._tracks = self._core.tracks()
        return self._tracks

    @tracks.setter
    def tracks(self, value):
        value = list(value)
        for t in value:
            if not isinstance(t, Track):
                raise TypeError(f"Document.tracks holds Track objects, not {type(t).__name__}")
        self.tracks  # the read ones, which the new list replaces
        self._tracks[:] = value

    def track(self, name):
        """The one track of that name; KeyError when there is none, ValueError when several."""
        found = [t for t in self.tracks if t.name == name]
        if not found:
            raise KeyError(f"no track named {name!r} (tracks: "
                           f"{', '.join(repr(t.name) for t in self.tracks) or 'none'})")
        if len(found) > 1:
            raise ValueError(f"{len(found)} tracks are named {name!r}")
        return found[0]

    def add_track(self, track, type="", rate=None, markers=()):
        """Appends a track: a Track, or a new one made of name, type, rate and markers.
        Returns the track added."""
        if not isinstance(track, Track):
            track = Track(track, type, rate, markers)
        self.tracks.append(track)
        return track

    def remove_track(self, name, all=False):
        """Takes out the track of that name (every one with all=True); the others stay as
        stored. KeyError when there is none, ValueError when several and not all."""
        found = [t for t in self.tracks if t.name == name]
        if not found:
            self.track(name)  # raises, naming the tracks there are
        if len(found) > 1 and not all:
            raise ValueError(f"{len(found)} tracks are named {name!r}; all=True removes every one")
        self._tracks[:] = [t for t in self._tracks if t.name != name]

    def _store_tracks(self):
        # Untouched tracks are not written at all, so that the packet stays as it was read.
        if self._tracks is not None and self._core.store_tracks(self._tracks, self._snap):
            self._stored = True

    # -- ingredients and pantry

    @property
    def ingredients(self):
        """The ingredients in list order (by key: instance ID, then placement), as Ingredient
        objects; a copy, taken now."""
        return [Ingredient(f) for f in self._core.ingredients()]

    @property
    def pantry(self):
        """The pantry by instance ID, as PantryItem objects; a copy, taken now."""
        return [PantryItem(i, Document._wrap(d)) for i, d in self._core.pantry()]

    def place(self, other, to, from_=None, reversed=False, mask=False, clipped=False):
        """Places the document other into this one: its stretch from_ (start, duration) of its
        own timeline goes at to (start, duration) of this one, as an ingredient with a copy of
        its XMP in this document's pantry. Unsaved edits of other are in the copy: they are
        written into other's packet first, as its save would (it gets its new InstanceID then).

        Times are ticks; a duration None is open. to and from_ may be a start alone. One
        duration alone sets both; different durations retime the stretch. reversed plays it
        backwards, mask hides its markers from collections, clipped copies only the nested
        ingredients the stretch shows.
        """
        if not isinstance(other, Document):
            raise TypeError(f"place takes a Document, not {type(other).__name__}")
        to_start, to_duration = _span(to, "to")
        from_start, from_duration = _span(0 if from_ is None else from_, "from_")
        if to_duration is None:
            to_duration = from_duration
        if from_duration is None:
            from_duration = to_duration
        if reversed and to_duration is None:
            raise ValueError("a reversed placement needs a duration")
        other._store_tracks()
        file_path, modified = "", ""
        if other.source is not None:
            file_path = _link_path(other.source, self.path)
            try:
                mtime = _os.stat(other.source).st_mtime
                modified = _datetime.datetime.fromtimestamp(
                    int(mtime), _datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
            except OSError:
                pass
        open_ = _TICK_MAX
        self._core.place(other._core, to_start,
                         open_ if to_duration is None else to_duration, from_start,
                         open_ if from_duration is None else from_duration, bool(reversed),
                         bool(mask), bool(clipped), file_path, modified)
        other._after_write()

    def unplace(self, index):
        """Takes out the index-th ingredient (from 1, in the order of ingredients); its pantry
        copy goes with the last placement of that document. IndexError when there is none."""
        if isinstance(index, bool) or not isinstance(index, int):
            raise TypeError("unplace takes the ingredient's index, an int from 1")
        count = self._core.ingredient_count()
        if not 1 <= index <= count:
            raise IndexError(f"the document has {count} ingredients; there is no {index}")
        self._core.unplace(index)

    def collect(self, start=0, duration=None, options=COLLECT_DEFAULT):
        """Every record the collector files for the window [start, start + duration) of the
        timeline (ticks; duration None is open, a negative one ends the window at start), in
        its order (by clipped start). options: the COLLECT_ bits, or names as the tool takes
        them ("default,ignore-masks"). Unsaved edits are collected too."""
        start = _ticks(start, "start")
        duration = _ticks(duration, "duration", open_ok=True)
        bits = _options(options)
        self._store_tracks()
        records = self._core.collect(start, _TICK_MAX if duration is None else duration, bits)
        self._after_write()
        return [Record(r) for r in records]

    # -- writing

    def packet(self):
        """The serialized packet, as save() would write it now (tracks, ingredients and
        pantry written back; a new InstanceID and History event when anything changed)."""
        self._store_tracks()
        text = self._core.packet(False)
        self._after_write()
        return text

    def save(self, path=None):
        """Writes the packet to path, or where the document was read (its sidecar: for a media
        file clip.mp4 that has none, a new clip.mp4.xmp; the media file itself is never
        written), replacing the file atomically. A new InstanceID and a History event are
        recorded when anything changed. When the file was changed by another since it was
        read, nothing is written: XMPError id 18 ("file changed") says so."""
        target = self.path if path is None else _os.fspath(path)
        if target is None:
            raise ValueError("the document was read from no file: give save() a path")
        _text(target, "path")
        if _os.path.exists(target) and not _looks_like_xmp(target):
            raise ValueError(f"{target}: is no XMP sidecar; a media file is never written")
        self._store_tracks()
        self._core.save(target, False)
        self._after_write()

    def _after_write(self):
        # Once the tracks were written back, every save writes them again and the library's
        # markers then stand for the packet just written: read them again, keeping the Track
        # objects the caller holds (their markers are the new ones, in start order).
        if not self._stored or self._tracks is None:
            return
        self._snap, fresh = self._core.tracks()
        for mine, new_ in zip(self._tracks, fresh):
            for f in Track.__slots__:
                object.__setattr__(mine, f, getattr(new_, f))

    def __repr__(self):
        where = self.path or self.source or "(packet)"
        return f"<teshtemporalxmp.Document {where}>"


def _span(value, what):
    if isinstance(value, tuple):
        if len(value) != 2:
            raise TypeError(f"{what} must be a start or (start, duration)")
        start, duration = value
    else:
        start, duration = value, None
    start = _ticks(start, what + " start")
    duration = _ticks(duration, what + " duration", open_ok=True)
    return start, duration


def _link_path(ingredient, target):
    """The ingredient as seen from the folder of the document it is placed into."""
    folder = _os.path.dirname(_os.path.abspath(target)) if target else _os.getcwd()
    try:
        return _os.path.relpath(_os.path.abspath(ingredient), folder)
    except ValueError:
        return ingredient


def _looks_like_xmp(path):
    try:
        with _builtins.open(path, "rb") as f:
            head = f.read(256)
    except OSError:
        return True  # the engine says what is wrong with it
    if not head:
        return True
    for bom in (b"\xef\xbb\xbf", b"\xfe\xff", b"\xff\xfe"):
        if head.startswith(bom):
            head = head[len(bom):]
    # UTF-16 and UTF-32 text read as bytes: its zero bytes left out.
    return head.replace(b"\0", b"").lstrip()[:1] == b"<"


def _is_xmp_name(path):
    return path.lower().endswith(".xmp")


def _sidecars(path):
    """clip.mp4 -> (clip.mp4.xmp, clip.xmp); the second is None without an extension."""
    exact = path + ".xmp"
    head, name = _os.path.split(path)
    stem, ext = _os.path.splitext(name)
    return exact, (_os.path.join(head, stem + ".xmp") if ext and stem else None)


_MIME_TYPES = {
    "mp4": "video/mp4", "m4v": "video/mp4", "mov": "video/quicktime", "mxf": "application/mxf",
    "avi": "video/x-msvideo", "mkv": "video/x-matroska", "webm": "video/webm",
    "m4a": "audio/mp4", "wav": "audio/wav", "aif": "audio/aiff", "aiff": "audio/aiff",
    "mp3": "audio/mpeg", "flac": "audio/flac", "jpg": "image/jpeg", "jpeg": "image/jpeg",
    "png": "image/png",
}


def _resolve(path):
    """(the file read, the sidecar written, whether a new sidecar starts from the file) as
    xmptemporal resolves a FILE."""
    if _os.path.isdir(path):
        raise IsADirectoryError(f"{path}: is a directory")
    if _is_xmp_name(path):
        if not _os.path.exists(path):
            raise FileNotFoundError(f"{path}: no such file")
        return path, path, False
    exact, stem = _sidecars(path)
    has_exact = _os.path.isfile(exact)
    has_stem = stem is not None and _os.path.isfile(stem)
    if has_exact or has_stem:
        if has_exact and has_stem:
            _warnings.warn(f"{path} has two sidecars, {stem} and {exact}; reading {exact}",
                           stacklevel=3)
        chosen = exact if has_exact else stem
        return chosen, chosen, False
    if not _os.path.exists(path):
        names = exact if stem is None else f"{stem} or {exact}"
        raise FileNotFoundError(f"{path}: no such file, and no sidecar {names}")
    return path, exact, True


def open(path):
    """Opens a sidecar (clip.xmp) or a media file. For clip.mp4 the sidecars clip.mp4.xmp and
    then clip.xmp are read; with neither, the packet inside the file is read (a new one when
    it holds none), and save() writes a new sidecar clip.mp4.xmp. The media file is never
    written. FileNotFoundError for a missing file, XMPError when the packet is refused."""
    path = _os.fspath(path)
    _text(path, "path")
    read, sidecar, from_media = _resolve(path)
    if not from_media:
        return Document._wrap(_core.Doc.from_file(read, sidecar), sidecar, read)
    try:
        core = _core.Doc.from_file(read, sidecar)
    except XMPError as e:
        if e.id != 14:  # a damaged file or packet is no file to start from
            raise
        ext = _os.path.splitext(path)[1][1:].lower()
        # Stamped as absent: a sidecar made by another meanwhile is not overwritten.
        return Document._wrap(_core.Doc.new(_MIME_TYPES.get(ext, ""), sidecar), sidecar, path)
    return Document._wrap(core, sidecar, read)


def from_packet(packet):
    """A Document from a serialized packet, bytes (in any encoding the engine reads) or str.
    It has no file: save() needs a path."""
    if isinstance(packet, str):
        packet = packet.encode("utf-8")
    elif isinstance(packet, (bytearray, memoryview)):
        packet = bytes(packet)
    elif not isinstance(packet, bytes):
        raise TypeError(f"from_packet takes bytes or str, not {type(packet).__name__}")
    return Document._wrap(_core.Doc.from_buffer(packet))


def new(mime_type=""):
    """A new document: a new packet with its IDs and a "created" History event."""
    return Document._wrap(_core.Doc.new(_text(mime_type, "mime_type"), ""))


# ---- Time texts ----------------------------------------------------------------------------

def parse_time(text, rate=None):
    """An XMP time text ("100f25", "100f30000s1001", "100", "maximum") as ticks, to the
    nearest tick; None for "maximum" (open). A bare count is read at rate (default 1/1:
    seconds)."""
    _text(text, "text")
    r = _rate(rate) or Fraction(1)
    ticks = _core.parse_time(text, r.numerator, r.denominator)
    return None if ticks == _TICK_MAX else ticks


def format_time(ticks, rate):
    """Ticks as an XMP time text at rate, to the nearest frame: "100f25", "3f30000s1001";
    "0" for 0 and "maximum" for None (open)."""
    ticks = _ticks(ticks, "ticks", open_ok=True)
    r = _rate(rate, none_ok=False)
    return _core.format_time(_TICK_MAX if ticks is None else ticks, r.numerator, r.denominator)


def parse_rate(text):
    """An XMP frame rate text ("f25", "f30000s1001") as a Fraction; ValueError when it is no
    rate (a zero or negative part)."""
    _text(text, "text")
    num, den = _core.parse_rate(text)
    if num <= 0 or den <= 0:
        raise ValueError(f"{text!r} is no frame rate")
    return Fraction(num, den)

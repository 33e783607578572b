from fractions import Fraction
from os import PathLike
from typing import Iterable, Optional, Sequence, Tuple, Union

TICKS_PER_SECOND: int

COLLECT_BASE_REPORT: int
COLLECT_COMPONENT_REPORT: int
COLLECT_BASE_MARKERS: int
COLLECT_INGREDIENT_MARKERS: int
COLLECT_IGNORE_MASKS: int
COLLECT_NORMALIZE_REVERSED: int
COLLECT_DAG: int
COLLECT_DEFAULT: int

RateLike = Union[Fraction, int, str, Tuple[int, int]]
Span = Union[int, Tuple[int, Optional[int]]]

class XMPError(Exception):
    """A failure of the library or its engine; id is the engine's error number."""
    id: int

class Marker:
    name: str
    comment: str
    type: str
    start: int
    duration: Optional[int]
    location: str
    target: str
    speaker: str
    probability: str
    cue_point_type: str
    cue_point_params: list[Tuple[str, str]]
    @property
    def guid(self) -> Optional[str]: ...
    def __init__(
        self,
        name: str = "",
        start: int = 0,
        duration: Optional[int] = 0,
        *,
        comment: str = "",
        type: str = "",
        location: str = "",
        target: str = "",
        speaker: str = "",
        probability: str = "",
        cue_point_type: str = "",
        cue_point_params: Iterable[Tuple[str, str]] = (),
    ) -> None: ...
    @property
    def end(self) -> Optional[int]: ...
    @property
    def start_seconds(self) -> Fraction: ...
    @property
    def end_seconds(self) -> Optional[Fraction]: ...
    def copy(self) -> Marker: ...

class Track:
    name: str
    type: str
    rate: Optional[Fraction]
    markers: list[Marker]
    def __init__(
        self,
        name: str = "",
        type: str = "",
        rate: Optional[RateLike] = None,
        markers: Iterable[Marker] = (),
    ) -> None: ...

class Ingredient:
    key: str
    instance_id: str
    document_id: str
    file_path: str
    part_mapping: str
    masked: bool
    to_start: int
    to_duration: Optional[int]
    from_start: int
    from_duration: Optional[int]
    fields: dict[str, str]
    @property
    def reversed(self) -> bool: ...

class PantryItem:
    instance_id: str
    document_id: str
    title: str
    document: Document

class Record:
    form: str
    level: str
    component_instance_id: str
    track: str
    track_type: str
    name: str
    comment: str
    type: str
    location: str
    target: str
    speaker: str
    probability: str
    cue_point_type: str
    cue_point_params: list[Tuple[str, str]]
    mapping: str
    start: Optional[int]
    duration: Optional[int]
    clipped_start: int
    clipped_duration: Optional[int]
    @property
    def start_seconds(self) -> Optional[Fraction]: ...
    @property
    def end_seconds(self) -> Optional[Fraction]: ...
    @property
    def clipped_start_seconds(self) -> Fraction: ...
    @property
    def clipped_end_seconds(self) -> Optional[Fraction]: ...

class Document:
    path: Optional[str]
    source: Optional[str]
    @property
    def tracks(self) -> list[Track]: ...
    @tracks.setter
    def tracks(self, value: Iterable[Track]) -> None: ...
    def track(self, name: str) -> Track: ...
    def add_track(
        self,
        track: Union[Track, str],
        type: str = "",
        rate: Optional[RateLike] = None,
        markers: Iterable[Marker] = (),
    ) -> Track: ...
    def remove_track(self, name: str, all: bool = False) -> None: ...
    @property
    def ingredients(self) -> list[Ingredient]: ...
    @property
    def pantry(self) -> list[PantryItem]: ...
    def place(
        self,
        other: Document,
        to: Span,
        from_: Optional[Span] = None,
        reversed: bool = False,
        mask: bool = False,
        clipped: bool = False,
    ) -> None: ...
    def unplace(self, index: int) -> None: ...
    def collect(
        self,
        start: int = 0,
        duration: Optional[int] = None,
        options: Union[int, str, Sequence[str]] = ...,
    ) -> list[Record]: ...
    def packet(self) -> str: ...
    def save(self, path: Union[str, PathLike[str], None] = None) -> None: ...

def open(path: Union[str, PathLike[str]]) -> Document: ...
def from_packet(packet: Union[bytes, bytearray, memoryview, str]) -> Document: ...
def new(mime_type: str = "") -> Document: ...
def parse_time(text: str, rate: Optional[RateLike] = None) -> Optional[int]: ...
def format_time(ticks: Optional[int], rate: RateLike) -> str: ...
def parse_rate(text: str) -> Fraction: ...

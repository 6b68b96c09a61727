import os
from typing import Any, Dict, Hashable, Iterable, List, Mapping, NamedTuple, Optional, Tuple, Union

import numpy
import numpy.typing

# A NetworkX graph, an iterable of (a, b) interactions, or a network file.
GraphLike = Union[Any, Iterable[Tuple[Hashable, Hashable]], str, os.PathLike]
# A dict or iterable of (g1 protein, g2 protein), an Alignment, or a file.
PairsLike = Union[Mapping[Hashable, Hashable], Iterable[Tuple[Hashable, Hashable]], "Alignment", str, os.PathLike]

ORBITS: int

class Graphlets(NamedTuple):
    proteins: List[Hashable]
    counts: numpy.typing.NDArray[numpy.uint64]

class Alignment:
    pairs: Dict[Hashable, Hashable]
    measures: Dict[str, Union[float, int]]
    interrupted: bool
    log: str
    @property
    def ec(self) -> float: ...
    @property
    def ics(self) -> float: ...
    @property
    def s3(self) -> float: ...
    @property
    def lccs(self) -> float: ...
    def nc(self, truth: PairsLike) -> float: ...
    def save(self, path: Union[str, os.PathLike]) -> None: ...
    def to_networkx(self) -> Any: ...
    def __len__(self) -> int: ...

def align(
    g1: GraphLike,
    g2: GraphLike,
    seconds: int = 60,
    threads: int = 0,
    objective: Optional[str] = None,
    bitscores: Optional[Union[str, os.PathLike, Iterable[Tuple[Hashable, Hashable, float]]]] = None,
    seed: Optional[int] = None,
    *,
    rounds: Optional[int] = None,
    output: Optional[Union[str, os.PathLike]] = None,
    options: Iterable[str] = (),
) -> Alignment: ...
def evaluate(
    g1: GraphLike,
    g2: GraphLike,
    pairs: PairsLike,
    truth: Optional[PairsLike] = None,
    go1: Optional[Union[str, os.PathLike]] = None,
    go2: Optional[Union[str, os.PathLike]] = None,
    go_evidence: Optional[str] = None,
    orthologs: Optional[Union[str, os.PathLike]] = None,
) -> Dict[str, Union[float, int]]: ...
def graphlets(g: GraphLike, threads: int = 0) -> Graphlets: ...
def kestan_binary() -> str: ...

"""What an interface declaration says, as the parser hands it to the generators."""

from dataclasses import dataclass, field

# Built-in type: (C++ type, passed by value, may be a record field).
BUILTINS = {
    "bool": ("bool", True, True),
    "int8": ("std::int8_t", True, True),
    "int16": ("std::int16_t", True, True),
    "int32": ("std::int32_t", True, True),
    "int64": ("std::int64_t", True, False),
    "uint8": ("std::uint8_t", True, True),
    "uint16": ("std::uint16_t", True, True),
    "uint32": ("std::uint32_t", True, True),
    "uint64": ("std::uint64_t", True, True),
    "double": ("double", True, True),
    "string": ("vorn::Str", False, True),
    "strpair": ("vorn::Strpair", False, True),
    "mstr": ("vorn::Mstr", False, True),
    "mstrpair": ("vorn::Mstrpair", False, True),
    "rgb24": ("vorn::rgb24", False, True),
    "lpnt": ("vorn::Lpnt", False, True),
    "lrect": ("vorn::Lrect", False, True),
    "dpnt": ("vorn::Dpnt", False, True),
    "drect": ("vorn::Drect", False, True),
    "ymddate": ("vorn::ymddate", False, True),
    "hmstime": ("vorn::hmstime", False, True),
    "image": ("vorn::image", False, True),
    "mrcrd": ("vorn::Mrcrd", False, True),
    "dpair": ("vorn::Dpair", False, False),
    "lpair": ("vorn::Lpair", False, False),
    "spair": ("vorn::Spair", False, False),
    "mdata": ("vorn::mdata", False, False),
    "rcrddscr": ("vorn::Rcrddscr", False, False),
}


class DeclarationError(Exception):
    """A fault in a declaration; the text begins with file and line."""


@dataclass(frozen=True)
class Type:
    name: str  # of a built-in type (enumerations and record lists resolve to one), a struct or an extern type
    cpp: str
    by_value: bool = False
    in_record: bool = False
    record: str = field(default=None, compare=False)  # of a list

    @staticmethod
    def builtin(name, record=None):
        return Type(name, *BUILTINS[name], record)


@dataclass
class Member:
    """A field, argument or result."""

    type: Type
    name: str
    mode: str = "in"  # arguments: in, out, inout or buffer


@dataclass
class Definition:
    """A record, struct, enum, extern or opaque type."""

    kind: str
    name: str
    origin: str  # the interface that declares it
    members: list = field(default_factory=list)  # record, struct
    base: Type = None  # enum
    values: list = field(default_factory=list)  # enum: (name, literal)
    line: int = 0  # where it is declared


@dataclass
class Getter:
    type: Type
    name: str
    input: Member = None


@dataclass
class Request:
    name: str
    arguments: list
    results: list
    queued: bool = False
    unheld: bool = False

    @property
    def outputs(self):
        return [argument for argument in self.arguments if argument.mode in ("out", "inout")]


@dataclass
class Callback:
    name: str
    kind: str  # Void, Value or Data
    type: Type = None
    slot: str = None
    keep: bool = False


@dataclass
class Interface:
    name: str
    file: str
    remote: bool = False
    refresh: bool = False
    includes: list = field(default_factory=list)
    imports: list = field(default_factory=list)  # names of the interfaces whose types it uses
    definitions: dict = field(default_factory=dict)
    constants: list = field(default_factory=list)  # (Type, name, literal)
    getters: list = field(default_factory=list)
    requests: list = field(default_factory=list)
    callbacks: list = field(default_factory=list)
    code: dict = field(default_factory=dict)  # "client" or "server": hand-written members

    def defined(self, kind):
        return [definition for definition in self.definitions.values() if definition.kind == kind]

    @property
    def slots(self):
        """The first data callback of each payload slot, by the slot's name."""
        slots = {}
        for callback in self.callbacks:
            if callback.kind == "Data":
                slots.setdefault(callback.slot, callback)
        return slots

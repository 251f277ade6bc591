"""One interface as a Python module presents it: its declaration, and the choices of the module's table."""

from dataclasses import dataclass, field

from model import DeclarationError, Interface

# Declared type: its name in the modules (python/swig/names.hpp).
NUMBERS = {name: name for name in "bool double int8 int16 int32 int64 uint8 uint16 uint32 uint64".split()}
PLAIN = {"string": "Str", "strpair": "Strpair", "dpair": "Dpair", "lpair": "Lpair", "spair": "Spair"}
WRAPPED = {name: name.capitalize() for name in "lpnt lrect dpnt drect mstr mstrpair mrcrd mdata image".split()}


@dataclass
class Binding:
    interface: Interface
    prefix: str
    readers: str = "return"  # or "fill", or "pair"
    integer_flags: bool = False
    omit: tuple = ()
    answers: tuple | dict = ()  # requests whose `out` arguments the script's connector keeps, or each with its reader
    records: dict = field(default_factory=dict)  # struct: its class, where that is not prefix and name
    payloads: dict = field(default_factory=dict)  # slot: the name of its accessors, where that is not the slot's
    copied: tuple = ()  # slots that a connector gives as a copy, not as its own record
    interface_class: bool = True
    served: bool = True  # a script may make an acceptor
    payload_readers: dict = field(default_factory=dict)  # omitted slot: the hand-written method that reads it

    def fail(self, message):
        raise DeclarationError(f"{self.interface.file}: {message}")

    def kept(self, things):
        return [thing for thing in things if thing.name not in self.omit]

    def defined(self, kind):
        return self.kept(self.interface.defined(kind))

    @property
    def getters(self):
        getters = self.kept(self.interface.getters)
        for getter in getters:
            if getter.input:
                self.fail(f"omit '{getter.name}': a getter with an input has no form in Python")
        return getters

    @property
    def requests(self):
        requests = [request for request in self.kept(self.interface.requests) if request.name not in self.answers]
        for request in requests:
            if any(argument.mode != "in" for argument in request.arguments):
                self.fail(f"omit '{request.name}': the caller's storage has no form in Python")
        return requests

    @property
    def answered(self):
        """The requests of `answers`, and the fields that keep their `out` arguments, by name."""
        requests = [request for request in self.interface.requests if request.name in self.answers]
        if len(requests) != len(self.answers):
            self.fail(f"answers: no request among {', '.join(self.answers)}")
        fields = {argument.name: argument.type for request in requests for argument in request.outputs}
        return requests, fields

    def answer_reader(self, request):
        """The hand-written reader of a request's answer, if the table names one."""
        return self.answers.get(request.name) if isinstance(self.answers, dict) else None

    def payload(self, slot):
        return self.payloads.get(slot, slot)

    def record_class(self, name):
        return self.records.get(name, self.prefix + name)

    @property
    def slots(self):
        """(index, name, type) of the payload slots."""
        return [(index, name, callback.type) for index, (name, callback) in enumerate(self.interface.slots.items())
                if name not in self.omit]

    def is_record(self, type_):
        return type_.name in (struct.name for struct in self.defined("struct"))

    def type(self, type_):
        if self.is_record(type_):
            return self.record_class(type_.name)
        return (NUMBERS | PLAIN | WRAPPED).get(type_.name) or self.fail(f"'{type_.name}' has no form in Python")

    def passed(self, type_):
        return self.type(type_) if type_.name in NUMBERS else f"const {self.type(type_)}&"

    def is_integer_flag(self, type_):
        return self.integer_flags and type_.name == "bool"

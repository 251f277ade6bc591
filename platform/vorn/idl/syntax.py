"""Reads an interface declaration. docs/framework/interfaces.md describes the language."""

import functools
import re
from pathlib import Path

from model import BUILTINS, Callback, DeclarationError, Definition, Getter, Interface, Member, Request, Type

TOKEN = re.compile(
    r"""(?P<skip>\s+|//[^\n]*) | (?P<code>%\{.*?%\}) | (?P<text>"[^"\n]*")
      | (?P<number>-?(?:0x[0-9a-fA-F]+|\d+(?:\.\d+)?)) | (?P<name>[A-Za-z_]\w*) | (?P<mark>->|[{}()<>,;:=.])""",
    re.VERBOSE | re.DOTALL,
)


def tokenize(path):
    source, position, line = path.read_text(encoding="utf-8"), 0, 1
    while position < len(source):
        match = TOKEN.match(source, position)
        if not match:
            raise DeclarationError(f"{path}:{line}: unexpected character {source[position]!r}")
        if match.lastgroup != "skip":
            yield match.lastgroup, match.group(), line
        line += match.group().count("\n")
        position = match.end()
    yield "end", "the end of the file", line


@functools.cache
def parse(path: Path) -> Interface:
    return Parser(path).interface()


def parse_records(path: Path) -> Interface:
    """A file of bare record declarations, such as a plug-in's tables: an interface without head or operations."""
    return Parser(path).records()


class Parser:
    reading = set()  # the files being read, to catch one that uses itself

    def __init__(self, path):
        self.path = path
        self.tokens = list(tokenize(path))
        self.position = 0
        self.result = Interface(path.stem, str(path))
        self.listed_records = []  # (name, line): a list may name a record that is declared further down

    def fail(self, message, line=None):
        raise DeclarationError(f"{self.path}:{line or self.tokens[max(self.position - 1, 0)][2]}: {message}")

    def accept(self, text):
        found = self.tokens[self.position][1] == text
        self.position += found
        return found

    def expect(self, text):
        if not self.accept(text):
            self.fail(f"expected '{text}', found '{self.tokens[self.position][1]}'")

    def take(self, *kinds):
        kind, text, line = self.tokens[self.position]
        if kind not in kinds:
            self.fail(f"expected a {' or '.join(kinds)}, found '{text}'", line)
        self.position += 1
        return text

    def fresh(self, taken):
        name = self.take("name")
        if name in taken:
            self.fail(f"'{name}' is declared twice")
        return name

    def separated(self, closing, read):
        items = []
        while not self.accept(closing):
            items.append(read(items))
            if not self.accept(","):
                self.expect(closing)
                break
        return items

    def interface(self):
        self.reading.add(self.path)
        try:
            self.head()
            self.expect("{")
            while not self.accept("}"):
                keyword = self.take("name")
                if not hasattr(self, "read_" + keyword):
                    self.fail(f"unknown declaration '{keyword}'")
                getattr(self, "read_" + keyword)()
            self.take("end")
        finally:
            self.reading.discard(self.path)
        for name, line in self.listed_records:
            if name not in (record.name for record in self.result.defined("record")):
                self.fail(f"unknown record '{name}'", line)
        return self.result

    def records(self):
        while self.tokens[self.position][0] != "end":
            if self.take("name") != "record":
                self.fail("a records file holds only record declarations")
            self.read_record()
        if not self.result.definitions:
            self.fail("no record is declared")
        return self.result

    def head(self):
        self.expect("interface")
        if self.take("name") != self.result.name:
            self.fail(f"the interface must be named like its file, '{self.result.name}'")
        self.result.remote = self.accept("remote")
        self.result.refresh = self.accept("refresh")
        if self.accept("like"):
            other = self.sibling()
            self.result.definitions.update(other.definitions)
            for part in ("constants", "getters", "requests", "callbacks"):
                getattr(self.result, part).extend(getattr(other, part))

    def sibling(self):
        path = self.path.with_stem(self.take("name"))
        if not path.exists():
            self.fail(f"no interface '{path.stem}' in this folder")
        if path in self.reading:
            self.fail(f"'{path.stem}' and '{self.result.name}' use each other")
        if path.stem not in self.result.imports:
            self.result.imports.append(path.stem)
        return parse(path)

    def type(self, opaque_allowed=False):
        name = self.take("name")
        if name in ("list", "vector"):
            self.expect("<")
            if name == "list":
                found = Type.builtin("mrcrd", self.take("name"))
                self.listed_records.append((found.record, self.tokens[self.position][2]))
            else:
                found = Type("vector", f"std::vector<{self.type().cpp}>")
            self.expect(">")
            return found
        if name in BUILTINS:
            return Type.builtin(name)
        definition = self.result.definitions.get(name) or self.fail(f"unknown type '{name}'")
        if definition.kind == "record":
            self.fail(f"records travel in lists: write list<{name}>")
        if definition.kind == "opaque" and not opaque_allowed:
            self.fail(f"'{name}' is opaque and can only be a buffer")
        if definition.kind == "enum":
            return definition.base
        return Type(name, f"::{definition.origin}::{name}" if definition.kind == "struct" else f"::{name}")

    def member(self, earlier, mode="in"):
        return Member(self.type(mode == "buffer"), self.fresh([member.name for member in earlier]), mode)

    def argument(self, earlier):
        mode = next((mode for mode in ("out", "inout", "buffer") if self.accept(mode)), "in")
        if mode == "buffer" and self.result.remote:
            self.fail("a remote interface cannot take a buffer")
        return self.member(earlier, mode)

    def define(self, kind):
        definition = Definition(kind, self.fresh(self.result.definitions), self.result.name)
        definition.line = self.tokens[self.position - 1][2]
        self.result.definitions[definition.name] = definition
        return definition

    def fields(self, definition):
        self.expect("{")
        while not self.accept("}"):
            member = self.member(definition.members)
            if definition.kind == "record" and not member.type.in_record:
                self.fail(f"a record cannot hold a {member.type.name}")
            definition.members.append(member)
            self.expect(";")

    def read_record(self):
        self.fields(self.define("record"))

    def read_struct(self):
        self.fields(self.define("struct"))

    def read_enum(self):
        def value(earlier):
            name = self.fresh([name for name, _ in earlier])
            self.expect("=")
            return name, self.take("number")

        definition = self.define("enum")
        self.expect(":")
        definition.base = self.type()
        self.expect("{")
        definition.values = self.separated("}", value)

    def read_const(self):
        type_, name = self.type(), self.fresh([name for _, name, _ in self.result.constants])
        self.expect("=")
        self.result.constants.append((type_, name, self.take("number", "text")))
        self.expect(";")

    def read_extern(self):
        self.define("extern")
        self.result.includes.append(self.take("text"))
        self.expect(";")

    def read_opaque(self):
        self.define("opaque")
        self.expect(";")

    def read_use(self):
        def definition(_):
            name = self.fresh(self.result.definitions)
            self.result.definitions[name] = other.definitions.get(name) or self.fail(f"'{other.name}' has no '{name}'")

        other = self.sibling()
        self.expect(":")
        self.separated(";", definition)

    def read_getter(self):
        getter = Getter(self.type(), self.fresh([getter.name for getter in self.result.getters]))
        if self.accept("("):
            if self.result.remote:
                self.fail("a remote getter reads a cache and cannot take an input")
            getter.input = self.member([])
            self.expect(")")
        self.result.getters.append(getter)
        if self.accept("notify"):
            self.add_value_callback(getter.name)
        self.expect(";")

    def read_request(self):
        request = Request(self.fresh([request.name for request in self.result.requests]), [], [])
        self.expect("(")
        request.arguments = self.separated(")", self.argument)
        if self.accept("->"):
            self.expect("(")
            request.results = self.separated(")", self.member)
        request.queued = self.accept("queued")
        request.unheld = self.accept("unheld")
        if sum(map(bool, (request.results, request.outputs, request.queued))) > 1:
            self.fail("results, out arguments and 'queued' exclude each other")
        self.result.requests.append(request)
        self.expect(";")

    def read_callback(self):
        name = self.take("name")
        if self.accept("notify"):
            self.add_value_callback(name)
            return self.expect(";")
        self.expect("(")
        callback = Callback(name, "Void")
        if not self.accept(")"):
            callback = Callback(name, "Data", self.type(), name)
            self.expect(")")
            if self.accept("in"):
                callback.slot = self.take("name")
            callback.keep = self.accept("keep")
            first = self.result.slots.get(callback.slot, callback)
            if (first.type, first.keep) != (callback.type, callback.keep):
                self.fail(f"the callbacks in slot '{callback.slot}' differ")
            if callback.slot in (getter.name for getter in self.result.getters):
                self.fail(f"slot '{callback.slot}' is named like a getter")
        self.add_callback(callback)
        self.expect(";")

    def add_value_callback(self, name):
        getter = next((getter for getter in self.result.getters if getter.name == name and not getter.input), None)
        self.add_callback(Callback(name, "Value", (getter or self.fail(f"no plain getter '{name}' to notify")).type))

    def add_callback(self, callback):
        if callback.name in ("Connect", "Disconn", "Abort", "Open", "Close", "Respond"):
            self.fail(f"every client port has a cb{callback.name} already")
        if callback.name in (other.name for other in self.result.callbacks):
            self.fail(f"'{callback.name}' is declared twice")
        self.result.callbacks.append(callback)

    def read_client(self):
        self.result.code["client"] = self.take("code")[2:-2]

    def read_server(self):
        self.result.code["server"] = self.take("code")[2:-2]

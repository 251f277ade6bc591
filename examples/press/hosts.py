"""The plug-in hosts of the whole press: each host's configuration put together from the files that hosts.toml names.

The files are joined as text, so that every object keeps the comments written above and inside it; the result is
read back as TOML before it is written.
"""

import re
import tomllib
from pathlib import Path

PRESS = Path(__file__).resolve().parent
OBJECT = re.compile(r"^\[([A-Za-z_][A-Za-z_0-9]*)\.([A-Za-z_0-9]+)\]\s*(#.*)?$")
TOP_KEY = re.compile(r"^(modules|iconfig)\s*=")


class HostError(Exception):
    pass


class Host:
    """One [[host]] of hosts.toml."""

    def __init__(self, entry):
        self.name = entry["name"]
        self.screen = entry.get("screen")
        self.headless = entry.get("headless", [])
        self.iconfig = entry.get("iconfig")
        self.files = entry["files"]
        self.rename = entry.get("rename", {})
        self.modules = entry.get("modules")

    def arguments(self, screen):
        return ["-a", self.name, "-c", f"{self.name}.toml"] + (["-u", self.screen] if screen and self.screen else [])

    def modules_of(self, screen):
        return tomllib.loads(self.configuration(screen))["modules"]

    def configuration(self, screen, absent=()):
        """The text of the host's configuration file. `absent` names the channels of programs that the press does not
        run, such as "ipm1" of a press with one camera: they are left out of every multi-client port."""
        modules, objects, taken, parts = [], {}, {}, []
        left_out = set() if screen or not self.screen else set(self.headless)
        for entry in self.files:
            path = PRESS / entry["file"]
            text = path.read_text()
            values = tomllib.loads(text)
            only, leave = entry.get("only"), set(entry.get("leave", []))
            head, sections = split(text)
            chosen = []
            for key, lines in sections:
                kind, name = key.split(".", 1)
                if (only is not None and key not in only) or key in leave or kind in left_out:
                    continue
                table = values[kind][name]
                if key in objects:
                    if objects[key] != table:
                        raise HostError(f"{entry['file']} and {taken[key]} give {key} different values")
                    continue
                objects[key], taken[key] = table, entry["file"]
                chosen.append(self.renamed(fixed_paths("\n".join(lines), table)))
            if not chosen:
                continue
            for module in self.modules or values.get("modules", []):
                if module not in modules and module.removesuffix("_plugin") not in left_out:
                    modules.append(module)
            source = [f"# From {entry['file']}:"] + ([] if only else head)
            parts.append("\n\n".join(["\n".join(source)] + chosen))
        top = [f"# The host \"{self.name}\" of the whole sample press, as examples/press/demo puts it together from"
               f" hosts.toml.", f"modules = [{', '.join(f'{chr(34)}{module}{chr(34)}' for module in modules)}]"]
        if self.iconfig:
            top.append(f'iconfig = "{self.iconfig}"')
        text = without_channels("\n".join(top) + "\n\n" + "\n\n".join(parts) + "\n", absent)
        try:
            tomllib.loads(text)
        except tomllib.TOMLDecodeError as error:
            raise HostError(f"the host {self.name} does not join into one file: {error}") from None
        return text

    def renamed(self, text):
        for old, new in self.rename.items():
            text = text.replace(f'"{old}"', f'"{new}"')
        return text


def split(text):
    """The comment lines before a file's first object, and each object with the comment block written above it."""
    head, sections, pending = [], [], []
    for line in text.splitlines():
        match = OBJECT.match(line)
        if match:
            if not sections:
                while head and head[-1].startswith("#"):
                    pending.insert(0, head.pop())
            while pending and not pending[0].strip():
                pending.pop(0)
            sections.append((f"{match[1]}.{match[2]}", pending + [line]))
            pending = []
        elif not sections:
            if not TOP_KEY.match(line):
                head.append(line)
        elif line.startswith("#") or not line.strip():
            pending.append(line)
        else:
            sections[-1][1].extend(pending + [line])
            pending = []
    if sections:
        sections[-1][1].extend(line for line in pending if line.strip())
    while head and not head[-1].strip():
        head.pop()
    return [line for line in head if line.startswith("#")], sections


def without_channels(text, names):
    """The text without the channels ["name", "address"] of those names, and the comma that joined each to a list."""
    for name in names:
        channel = rf'\[\s*"{re.escape(name)}"\s*,\s*"[^"]*"\s*\]'
        text = re.sub(rf"\s*,\s*{channel}|{channel}\s*,?\s*", "", text)
    return text


def fixed_paths(text, table):
    """A panel's folder, written relative to the top of the tree, as an absolute path: the host runs elsewhere."""
    folder = table.get("MainPath")
    if isinstance(folder, str) and not Path(folder).is_absolute():
        text = text.replace(f'"{folder}"', f'"{PRESS.parents[1] / folder}"')
    return text


def hosts(file=PRESS / "hosts.toml"):
    return [Host(entry) for entry in tomllib.loads(Path(file).read_text())["host"]]

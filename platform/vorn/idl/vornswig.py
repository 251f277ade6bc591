"""The interface compiler's second back-end: turns a module's table of interfaces into input for SWIG."""

import argparse
import sys
import tomllib
from pathlib import Path

from model import DeclarationError
from swig_binding import Binding
from swig_classes import classes
from swig_client import client_class
from syntax import parse
from vornidl import write


def bindings(table, top):
    for name, options in table["interfaces"].items():
        yield Binding(parse(top / table["folder"] / f"{name}.idl"), **options)


def main():
    options = argparse.ArgumentParser(description=__doc__)
    options.add_argument("--top", required=True, type=Path, help="top of the repository")
    options.add_argument("--out", required=True, type=Path, help="the SWIG file to write")
    options.add_argument("table", type=Path, help="docs/python.md describes it")
    given = options.parse_args()

    try:
        table = tomllib.loads(given.table.read_text(encoding="utf-8"))
        parts = [f'// Generated from {given.table.name}. Do not edit.\n%include "python/swig/ports.i"\n']
        for binding in bindings(table, given.top):
            parts += [f'%{{\n#include "{table["folder"]}/{binding.interface.name}.hpp"\n%}}\n', *classes(binding),
                      client_class(binding)]
    except (DeclarationError, OSError, tomllib.TOMLDecodeError) as error:
        sys.exit(str(error))
    write(given.out, "\n".join(parts))


if __name__ == "__main__":
    main()

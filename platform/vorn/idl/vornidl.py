"""The interface compiler: turns the declarations of one interface library into C++."""

import argparse
import sys
from pathlib import Path

from cpp_header import header
from cpp_records import columns_file, records_header, records_source
from cpp_source import module_header, source
from model import DeclarationError
from syntax import parse, parse_records


def write(path, text):
    """Leaves an unchanged file alone, so that its users are not compiled again."""
    if not path.exists() or path.read_text(encoding="utf-8") != text:
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")


def main():
    options = argparse.ArgumentParser(description=__doc__)
    options.add_argument("--library", required=True, help="name of the interface library")
    options.add_argument("--folder", required=True, help="the library's folder, as includes name it")
    options.add_argument("--out", required=True, type=Path, help="top of the generated tree")
    options.add_argument("--records", type=Path, metavar="COLUMNS",
                         help="the declarations are records files; write their columns for mkstore here")
    options.add_argument("declarations", nargs="+", type=Path, help="in the order of the module's table")
    given = options.parse_args()

    try:
        files = [(parse_records if given.records else parse)(path) for path in given.declarations]
    except (DeclarationError, OSError) as error:
        sys.exit(str(error))
    out = given.out / given.folder
    if given.records:
        for records in files:
            write(out / f"{records.name}.hpp", records_header(records, given.folder))
        write(out / f"{given.library}_records.cpp", records_source(given.library, files, given.folder))
        write(given.records, columns_file(given.library, files, given.folder))
        return
    interfaces = files
    for interface in interfaces:
        write(out / f"{interface.name}.hpp", header(interface, given.folder))
    write(out / f"{given.library}.hpp", module_header(given.library))
    write(out / f"{given.library}.cpp", source(given.library, interfaces, given.folder))


if __name__ == "__main__":
    main()

"""Writes what a records file declares: the header and source of its field names and descriptors, and its columns as
the table catalogue reads them."""

from cpp_header import own_definition
from cpp_source import own_types


def records_header(records, folder):
    definitions = "".join(own_definition(definition) for definition in records.definitions.values())
    return (f"// Generated from {folder}/{records.name}.idl, which documents it. Do not edit.\n#pragma once\n\n"
            '#include "platform/vorn/values/record.hpp"\n\n'
            f"namespace {records.name} {{\n\n{definitions}\n}} // namespace {records.name}\n")


def records_source(library, files, folder):
    parts = [f"// Generated from the records of {library}. Do not edit.\n"]
    parts += [f'#include "{folder}/{records.name}.hpp"\n' for records in files]
    for records in files:
        parts += [f"\nnamespace {records.name} {{\n\n", *own_types(records), f"}} // namespace {records.name}\n"]
    return "".join(parts)


def columns_file(library, files, folder):
    """One TOML table per record: where it is declared, and its columns as "Name:type"."""
    parts = [f"# Generated from the records of {library}, for mkstore. Do not edit.\n"]
    for records in files:
        for record in records.definitions.values():
            columns = ", ".join(f'"{member.name}:{member.type.name}"' for member in record.members)
            parts.append(f'\n[{record.name}]\ndeclared = "{folder}/{records.name}.idl:{record.line}"\n'
                         f"columns = [{columns}]\n")
    return "".join(parts)

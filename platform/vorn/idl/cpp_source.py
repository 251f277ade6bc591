"""Writes the one source file of an interface library: descriptors, codecs, tables, ports and module entry."""

from cpp_names import identifier, result_type, struct
from cpp_ports import client_methods, server_methods


def wire_functions(type_, members, suffix="", member_suffix="", as_array=False):
    """Encodes the members in their order; a struct is one item, and so an array."""
    def steps(verb, stream):
        values = [f"value.{identifier(member.name)}" for member in members]
        if as_array:
            return f"    vorn::{verb}Members({stream}, {', '.join(values)});\n"
        return "".join(f"    {verb}{member_suffix}({stream}, {value});\n" for value in values)

    return (f"[[maybe_unused]] inline void encode{suffix}(vorn::Writer& out, const {type_}& value) {{\n"
            f"{steps('encode', 'out')}}}\n"
            f"[[maybe_unused]] inline void decode{suffix}(vorn::Reader& in, {type_}& value) {{\n"
            f"{steps('decode', 'in')}}}\n\n")


def own_types(interface):
    for definition in interface.definitions.values():
        if definition.origin != interface.name:
            continue
        name = definition.name
        if definition.kind == "record":
            columns = "".join(f'        {{"{member.name}", vorn::fieldTypeOf<{member.type.cpp}>}},\n'
                              for member in definition.members)
            yield (f"const vorn::Rcrddscr& rdf{name}() {{\n    static const vorn::Rcrddscr columns{{\n{columns}    }};\n"
                   "    return columns;\n}\n\n")
        elif definition.kind == "struct":
            tests = [("vorn::nearlyEqual({0}, other.{0})" if member.type.name == "double" else "{0} == other.{0}")
                     .format(identifier(member.name)) for member in definition.members]
            yield (f"bool {name}::operator==(const struct {name}& other) const {{\n"
                   f"    return {' && '.join(tests)};\n}}\n\n")
            if interface.remote:
                yield wire_functions(name, definition.members, as_array=True)


def request_types(interface):
    for request in interface.requests:
        arguments = f"{request.name}_arguments"
        if request.arguments:
            yield struct(arguments, request.arguments) + "};\n"
        if not interface.remote:
            continue
        if request.arguments:
            yield wire_functions(arguments, request.arguments)
        if request.outputs:
            yield wire_functions(arguments, request.outputs, "Outputs", "Output")
        if len(request.results) > 1:
            yield wire_functions(f"{request.name}_results", request.results)


def tables(interface):
    def codec(type_, template="codecOf"):
        return f"vorn::{template}<{type_}>" if interface.remote and type_ else "{}"

    def request_row(request):
        arguments = request.arguments and f"{request.name}_arguments"
        answer, results = "Status", "{}"
        if request.results:
            answer, results = "Results", codec(result_type(interface, request))
        elif request.outputs:
            answer, results = "Outputs", codec(arguments, "outputCodecOf")
        return (f'"{request.name}", vorn::RequestInfo::Answer::{answer}, {flag(request.queued)}, '
                f"{codec(arguments)}, {results}, {flag(request.unheld)}")

    def callback_row(callback):
        source = 0
        if callback.kind == "Value":
            source = [getter.name for getter in interface.getters].index(callback.name)
        elif callback.kind == "Data":
            source = list(interface.slots).index(callback.slot)
        return (f'"cb{callback.name}", vorn::CallbackInfo::Kind::{callback.kind}, {source}, {flag(callback.keep)}, '
                f"{codec(callback.type and callback.type.cpp)}")

    rows = {
        "Getter": [f'"get{getter.name}", {codec(getter.type.cpp)}' for getter in interface.getters],
        "Request": list(map(request_row, interface.requests)),
        "Callback": list(map(callback_row, interface.callbacks)),
    }
    for kind, table in rows.items():
        if table:
            yield f"constexpr vorn::{kind}Info tableOf{kind}s[] = {{\n" + "".join(f"    {{{row}}},\n" for row in table) + "};\n"
    spans = ", ".join(f"tableOf{kind}s" if table else "{}" for kind, table in rows.items())
    yield (f'constinit const vorn::Interface description{{"{interface.name}", {flag(interface.remote)}, '
           f"{flag(interface.refresh)}, {spans}, {len(interface.slots)}}};\n\n")


def flag(value):
    return "true" if value else "false"


def ports(interface):
    keep = "mHandlers(std::make_shared<Handlers>(std::move(handlers))) {}\n"
    yield "Client::Client() : Client(Handlers{}) {}\n"
    yield f"Client::Client(Handlers handlers, vorn::Delivery delivery) : Cltp(description, delivery), {keep}"
    yield "Server::Server() : Server(Handlers{}) {}\n"
    yield f"Server::Server(Handlers handlers) : Svrp(description, nullptr), {keep}"
    yield f"Server::Server(vorn::commque& queue, Handlers handlers) : Svrp(description, &queue), {keep}\n"
    for owner, methods in (("Client", client_methods), ("Server", server_methods)):
        yield (f"void {owner}::setHandlers(Handlers handlers) {{\n"
               "    mHandlers = std::make_shared<Handlers>(std::move(handlers));\n}\n\n")
        yield from (method.definition(owner) for method in methods(interface))


def in_order_of_use(interfaces):
    """Each interface after those whose types it uses."""
    by_name, done = {interface.name: interface for interface in interfaces}, {}

    def visit(interface):
        for name in interface.imports:
            if name in by_name:
                visit(by_name[name])
        done.setdefault(interface.name, interface)

    for interface in interfaces:
        visit(interface)
    return done.values()


def source(library, interfaces, folder):
    parts = [f"// Generated from the declarations in {folder}. Do not edit.\n",
             f'#include "{folder}/{library}.hpp"\n', '#include "platform/vorn/ports/codec.hpp"\n']
    parts += [f'#include "{folder}/{interface.name}.hpp"\n' for interface in interfaces]
    for interface in in_order_of_use(interfaces):
        parts += [f"\nnamespace {interface.name} {{\n\n", *own_types(interface), *request_types(interface),
                  *tables(interface), *ports(interface), f"}} // namespace {interface.name}\n"]
    listed = "".join(f"        &{interface.name}::description,\n" for interface in interfaces)
    parts.append(f"""
const vorn::InterfaceModule* {library}_getmodule() {{
    static constexpr const vorn::Interface* interfaces[] = {{
{listed}    }};
    static constexpr vorn::InterfaceModule module{{"{library}", interfaces}};
    return &module;
}}
""")
    return "".join(parts)


def module_header(library):
    return f"""// Generated. Do not edit.
#pragma once

#include "platform/vorn/ports/interface.hpp"

extern "C" const vorn::InterfaceModule* {library}_getmodule();
"""

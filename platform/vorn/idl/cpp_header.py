"""Writes an interface's header: types, field names, constants and the two port classes."""

from cpp_names import identifier, struct
from cpp_ports import client_handlers, client_methods, server_handlers, server_methods


def own_definition(definition):
    name = definition.name
    if definition.kind == "record":
        fields = "".join(f'inline constexpr vorn::Field<{member.type.cpp}> {identifier(member.name)}{{"{member.name}"}};\n'
                         for member in definition.members)
        return f"namespace {name} {{\n{fields}}}\nconst vorn::Rcrddscr& rdf{name}();\n"
    if definition.kind == "enum":
        values = "".join(f"inline constexpr {definition.base.cpp} {identifier(key)} = {value};\n"
                         for key, value in definition.values)
        return f"namespace {name} {{\n{values}}}\n"
    return f"{struct(name, definition.members)}\n    bool operator==(const struct {name}&) const;\n}};\n"


def borrowed_definition(definition):
    name, origin = definition.name, definition.origin
    if definition.kind == "struct":
        return f"using ::{origin}::{name};\n"
    descriptor = f"using ::{origin}::rdf{name};\n" if definition.kind == "record" else ""
    return f"namespace {name} = ::{origin}::{name};\n{descriptor}"


def types(interface):
    for definition in interface.definitions.values():
        if definition.kind in ("record", "enum", "struct"):
            yield (own_definition if definition.origin == interface.name else borrowed_definition)(definition)
    for type_, name, value in interface.constants:
        yield f"inline constexpr {'const char*' if type_.name == 'string' else type_.cpp} {name} = {value};\n"
    for request in interface.requests:
        if len(request.results) > 1:
            yield struct(f"{request.name}_results", request.results) + "};\n"


def port_class(name, base, constructors, handlers, methods, code):
    fields = "".join(f"    {type_} {field};\n" for field, type_ in handlers)
    methods = list(methods)
    public = "".join(method.declaration() for method in methods if not method.override)
    overrides = "".join(method.declaration() for method in methods if method.override)
    return f"""struct {name}Handlers {{
{fields}}};

class {name} : public vorn::{base} {{
public:
    using Handlers = {name}Handlers;
{constructors}
    void setHandlers(Handlers handlers);

{public}{code}
protected:
{overrides}
private:
    std::shared_ptr<const Handlers> mHandlers;
}};
"""


def header(interface, folder):
    includes = ['"platform/vorn/ports/generated.hpp"', *interface.includes,
                *(f'"{folder}/{name}.hpp"' for name in interface.imports)]
    client = port_class("Client", "Cltp", """    using Cltp::attach;

    Client();
    explicit Client(Handlers handlers, vorn::Delivery delivery = vorn::Delivery::Nested);""",
                        client_handlers(interface), client_methods(interface), interface.code.get("client", ""))
    server = port_class("Server", "Svrp", """
    Server();
    explicit Server(Handlers handlers);
    Server(vorn::commque& queue, Handlers handlers);""",
                        server_handlers(interface), server_methods(interface), interface.code.get("server", ""))
    return "\n".join([
        f"// Generated from {folder}/{interface.name}.idl, which documents it. Do not edit.\n#pragma once\n",
        "".join(f"#include {include}\n" for include in includes),
        "".join(f"struct {definition.name};\n" for definition in interface.defined("opaque")),
        f"namespace {interface.name} {{\n",
        *types(interface),
        "extern const vorn::Interface description;\n",
        client,
        server,
        f"}} // namespace {interface.name}\n",
    ])

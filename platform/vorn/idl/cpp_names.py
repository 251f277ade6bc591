"""How the things of a declaration are spelt in C++; shared by the header and the source generator."""

# C++ keywords, and members that every port has. A declared name among them gets a trailing underscore.
RESERVED = set(
    """auto break case class continue default delete do else export for goto if namespace new operator private public
    register return signed static switch template this throw try union unsigned using while
    abort deliver detach interface trace""".split()
)

CLIENT_NOTICES = {"Connect": "cbConnect", "Disconn": "cbDisconn", "Refused": "cbAbort", "Open": "cbOpen",
                  "Close": "cbClose"}
SERVER_NOTICES = {"Attached": "attachackn", "Detach": "detach", "Abort": "abort"}
CONTEXT = "const vorn::cltpctxt&"


def identifier(name):
    return name + "_" if name in RESERVED else name


def passed(type_):
    return type_.cpp if type_.by_value else f"const {type_.cpp}&"


def stored(member):
    """The type in which an argument or field is kept."""
    wrapper = {"in": "{}", "out": "vorn::Out<{}>", "inout": "vorn::Out<{}>", "buffer": "vorn::Buffer<{}>"}
    return wrapper[member.mode].format(member.type.cpp)


def client_parameter(member):
    if member.mode == "buffer":
        return f"{member.type.cpp}*"
    return server_parameter(member)


def server_parameter(member):
    return passed(member.type) if member.mode == "in" else f"const {stored(member)}&"


def value_parameter(member):
    return passed(member.type)


def parameters(members, spell, first=()):
    return ", ".join([*first, *(f"{spell(member)} {identifier(member.name)}" for member in members)])


def result_type(interface, request):
    if len(request.results) == 1:
        return request.results[0].type.cpp
    return f"::{interface.name}::{request.name}_results"


def struct(name, members):
    fields = "".join(f"    {stored(member)} {identifier(member.name)}{{}};\n" for member in members)
    return f"struct {name} {{\n{fields}"

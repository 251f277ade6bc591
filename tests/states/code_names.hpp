// Names for the code addresses of a listing: the symbol that the library's own symbol table gives the address,
// demangled and cut to what a reader of the tables wrote.
#pragma once

#include "platform/vorn/fsm/listing.hpp"

#include <map>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace states {

class CodeNames {
public:
    /// "-" for no code, "Class::member" for a member function, the variable's name for a named lambda,
    /// "lambda in <scope>" for another. A virtual member function is named as the one that `owner`'s vtable holds,
    /// which `owner`'s library defines. Where the optimiser gave several functions one code (identical code folding,
    /// which only some builds do), the address cannot tell which of them the table meant: all are named, in their
    /// order, as "A = B", which `difference` takes as any of them.
    std::string nameOf(vorn::chart::Code code, const std::type_info& owner, const void* library);

    /// The function (or class) that holds the tables that `describe` lists, from the name of `describe` itself:
    /// "vorn::rows::detail::Compiled<Lamp::tables()::states, ...>::describe()" gives "Lamp::tables()".
    std::string holderOfTables(const void* describe);

    /// The loaded file that holds `address`, without its folder and extension.
    static std::string libraryOf(const void* address);

private:
    struct Symbols {
        /// The names at each offset from the file's load address; a function's own names before its local aliases.
        std::map<std::uintptr_t, std::vector<std::string>> functions;
        std::map<std::string, std::uintptr_t> vtables; ///< their offsets, by the mangled name
    };

    /// The symbols of the loaded file that holds `address`, and the address at which it is loaded.
    std::pair<const Symbols*, std::uintptr_t> symbolsAt(const void* address);
    const void* virtualFunction(std::ptrdiff_t offset, const std::type_info& owner, const void* library);

    std::map<std::string, Symbols> files_;
};

/// Without the namespace that only hides a name in its file.
std::string withoutUnnamedNamespace(std::string text);

/// The demangled name of a function, cut to its qualified name: no result type, parameters or qualifiers. A lambda is
/// named by the variable that holds it if `namedLambda`, else as "lambda in" the scope where it stands.
std::string readableName(const std::string& demangled, bool namedLambda);

} // namespace states

#include "tests/states/code_names.hpp"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

namespace states {

namespace fs = std::filesystem;

namespace {

std::string demangled(const std::string& symbol) {
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> text(
        abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status), &std::free);
    return status == 0 ? std::string(text.get()) : symbol;
}

/// The position of the bracket that closes the group that opens at `open`, or npos.
std::size_t closing(std::string_view text, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        depth +=
            (text[i] == '(' || text[i] == '<' || text[i] == '{') - (text[i] == ')' || text[i] == '>' || text[i] == '}');
        if (depth == 0)
            return i;
    }
    return std::string_view::npos;
}

/// Where the name ends and its parameter list begins: the last bracket group at the outermost level.
std::size_t parametersAt(std::string_view text) {
    std::size_t at = std::string_view::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '(' && text[i] != '<' && text[i] != '{')
            continue;
        const std::size_t end = closing(text, i);
        if (end == std::string_view::npos)
            break;
        if (text[i] == '(')
            at = i;
        i = end;
    }
    return at;
}

} // namespace

namespace {

/// Drops a function template's result type, which its demangled name begins with: "void ns::f<x>(int)".
std::string withoutResult(std::string text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '(' || text[i] == '<' || text[i] == '{') {
            i = closing(text, i);
            if (i == std::string::npos)
                break;
        } else if (text[i] == ' ' && text.compare(i, 6, " const") != 0) {
            text.erase(0, i + 1);
            i = static_cast<std::size_t>(-1);
        }
    }
    return text;
}

/// Whether a lambda's scope is the variable that it initialises. The mangled name marks a variable with "M":
/// "...10traceEntryMUl". A variable template such as `flag<&Class::member>` has no mark; its lambdas are taken to be
/// the generic ones in a template's scope, whose invokers are templates too.
bool namedLambda(const std::string& mangled, const std::string& text) {
    if (mangled.find("MUl") != std::string::npos)
        return true;
    const std::size_t lambda = text.find("::{lambda(");
    return lambda != std::string::npos && lambda > 0 && text[lambda - 1] == '>' &&
           text.find("::_FUN<", lambda) != std::string::npos;
}

} // namespace

std::string withoutUnnamedNamespace(std::string text) {
    // As the demangler writes it, and as the compiler names a type.
    for (const std::string_view unnamed : {"(anonymous namespace)::", "{anonymous}::"})
        for (std::size_t at; (at = text.find(unnamed)) != std::string::npos;)
            text.erase(at, unnamed.size());
    return text;
}

std::string readableName(const std::string& text, bool namedLambda) {
    // A lambda's static invoker: "scope::{lambda(T&)#2}::_FUN(T&)". The number counts the lambdas of the scope and
    // changes when one is added before it, so it is left out.
    if (const std::size_t lambda = text.find("::{lambda("); lambda != std::string::npos) {
        std::string scope = withoutResult(text.substr(0, lambda));
        if (const std::size_t parameters = parametersAt(scope); parameters != std::string::npos)
            scope.replace(parameters, std::string::npos, "()");
        return namedLambda ? scope : "lambda in " + scope;
    }
    std::string name = withoutResult(text);
    if (const std::size_t parameters = parametersAt(name); parameters != std::string::npos)
        name.erase(parameters);
    return name;
}

std::string CodeNames::libraryOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr)
        return "?";
    std::string name = fs::path(info.dli_fname).stem().string();
    return name.starts_with("lib") ? name.substr(3) : name;
}

std::string CodeNames::nameOf(vorn::chart::Code code, const std::type_info& owner, const void* library) {
    if (!code.given())
        return "-";
    const void* address = code.address ? code.address : virtualFunction(code.virtualOffset, owner, library);
    if (address == nullptr)
        return fmt::format("? at {} in the vtable", code.virtualOffset);
    const auto [symbols, base] = symbolsAt(address);
    const auto offset = reinterpret_cast<std::uintptr_t>(address) - base;
    const auto found = symbols ? symbols->functions.find(offset) : decltype(symbols->functions.end()){};
    if (symbols == nullptr || found == symbols->functions.end())
        return fmt::format("? at {:#x}", offset);
    std::set<std::string> readable;
    for (const std::string& symbol : found->second) {
        // A local alias or a clone names a function that has its own name here.
        if (symbol.find('.') != std::string::npos && found->second.front().find('.') == std::string::npos)
            continue;
        const std::string text = demangled(symbol);
        readable.insert(withoutUnnamedNamespace(readableName(text, namedLambda(symbol, text))));
    }
    return fmt::format("{}", fmt::join(readable, " = "));
}

std::string CodeNames::holderOfTables(const void* describe) {
    const auto [symbols, base] = symbolsAt(describe);
    const auto found = symbols ? symbols->functions.find(reinterpret_cast<std::uintptr_t>(describe) - base)
                               : decltype(symbols->functions.end()){};
    if (symbols == nullptr || found == symbols->functions.end())
        return "?";
    const std::string text = demangled(found->second.front());
    const std::size_t open = text.find('<');
    if (open == std::string::npos)
        return "?";
    std::size_t end = open + 1;
    for (int depth = 0; end < text.size() && (depth > 0 || (text[end] != ',' && text[end] != '>')); ++end)
        depth += (text[end] == '(' || text[end] == '<') - (text[end] == ')' || text[end] == '>');
    const std::string states = withoutUnnamedNamespace(text.substr(open + 1, end - open - 1));
    const std::size_t last = states.rfind("::");
    return last == std::string::npos ? states : states.substr(0, last);
}

const void* CodeNames::virtualFunction(std::ptrdiff_t offset, const std::type_info& owner, const void* library) {
    const auto [symbols, base] = symbolsAt(library);
    if (symbols == nullptr)
        return nullptr;
    // The name of a type of an unnamed namespace begins with '*', which makes the library compare it by address.
    std::string type = owner.name();
    if (type.starts_with('*'))
        type.erase(0, 1);
    const auto vtable = symbols->vtables.find("_ZTV" + type);
    if (vtable == symbols->vtables.end())
        return nullptr;
    // The offset counts from the vtable's address point, which follows the offset to the top and the type's record.
    const auto* slots = reinterpret_cast<const char*>(base + vtable->second) + 2 * sizeof(void*);
    const void* function;
    std::memcpy(&function, slots + offset, sizeof function);
    return function;
}

std::pair<const CodeNames::Symbols*, std::uintptr_t> CodeNames::symbolsAt(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr)
        return {nullptr, 0};
    std::string file = info.dli_fname;
    if (file.find('/') == std::string::npos)
        file = fs::read_symlink("/proc/self/exe").string();
    const auto base = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    if (const auto known = files_.find(file); known != files_.end())
        return {&known->second, base};
    Symbols& symbols = files_[file];
    // In one read: the files of a sanitised build are large, and a byte at a time takes minutes there.
    std::vector<char> image(fs::file_size(file));
    if (!std::ifstream(file, std::ios::binary).read(image.data(), static_cast<std::streamsize>(image.size())))
        throw std::runtime_error(file + " cannot be read");
    const auto at = [&](std::size_t offset, std::size_t size) {
        if (offset + size > image.size())
            throw std::runtime_error(file + " is cut short");
        return image.data() + offset;
    };
    Elf64_Ehdr header;
    std::memcpy(&header, at(0, sizeof header), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        throw std::runtime_error(file + " is no 64-bit ELF file");
    // Symbols give offsets from the load address only in position-independent files, as the project builds them.
    if (header.e_type != ET_DYN)
        throw std::runtime_error(file + " is not position-independent");
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    for (std::size_t i = 0; i < sections.size(); ++i)
        std::memcpy(&sections[i], at(header.e_shoff + i * header.e_shentsize, sizeof(Elf64_Shdr)), sizeof(Elf64_Shdr));
    for (const Elf64_Shdr& table : sections) {
        if (table.sh_type != SHT_SYMTAB && table.sh_type != SHT_DYNSYM)
            continue;
        const Elf64_Shdr& names = sections.at(table.sh_link);
        for (std::size_t i = 0; i < table.sh_size / sizeof(Elf64_Sym); ++i) {
            Elf64_Sym symbol;
            std::memcpy(&symbol, at(table.sh_offset + i * sizeof symbol, sizeof symbol), sizeof symbol);
            if (symbol.st_value == 0)
                continue;
            const std::string name = at(names.sh_offset + symbol.st_name, 1);
            // A function may have a second name at its address, such as "f() [clone .localalias]", which stands
            // behind its own; functions folded into one code have one address and several own names.
            if (ELF64_ST_TYPE(symbol.st_info) == STT_FUNC) {
                std::vector<std::string>& names = symbols.functions[symbol.st_value];
                if (std::ranges::find(names, name) != names.end())
                    continue;
                if (name.find('.') == std::string::npos)
                    names.insert(std::ranges::find_if(
                                     names, [](const std::string& n) { return n.find('.') != std::string::npos; }),
                                 name);
                else
                    names.push_back(name);
            } else if (ELF64_ST_TYPE(symbol.st_info) == STT_OBJECT && name.starts_with("_ZTV"))
                symbols.vtables.emplace(name, symbol.st_value);
        }
    }
    return {&symbols, base};
}

} // namespace states

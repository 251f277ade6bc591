// The panel's text file: its window, its pages of elements and the texts of each language. docs/opdesk.md describes
// the format.
#pragma once

#include "platform/vorn/values/descriptor.hpp"

#include <filesystem>
#include <map>
#include <stdexcept>

namespace opdesk {

using vorn::Mstr;
using vorn::Str;

enum class Kind { activator, strdisplay, fillin, display, listbrowser, sheet, seqviewer };

/// The name that the file gives a kind.
std::string_view nameOf(Kind kind);
/// The interface that an element of the kind serves.
std::string_view interfaceOf(Kind kind);

/// In pixels of the page, from its top left corner.
struct Place {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

/// A column of a list browser's table or of a sequence viewer.
struct Column {
    Str name;
    vorn::FieldType type{};
    Str text; ///< key of its heading
};

struct ElementSpec {
    Kind kind{};
    Str address;
    Place place;
    Str text; ///< key of its caption; may be empty
    int line = 0;
    Str unit;    ///< text displays and fill-ins: the unit type their values are in
    Str pointer; ///< displays: the pointer that takes what the operator marks on the picture
    int pointerLine = 0;
    Str table; ///< list browsers: the table whose values are queried
    std::vector<Column> columns;
    int pageSize = 20; ///< sequence viewers: values on one page
};

struct PageSpec {
    Str text;
    int line = 0;
    std::vector<ElementSpec> elements;
};

struct PanelFile {
    std::filesystem::path path;
    int width = 1024;
    int height = 768;
    /// How long the panel waits for every element's server before it refuses the file, in ms.
    int wait = 5000;
    std::vector<PageSpec> pages;
    /// Text by key, for each language.
    std::map<Str, std::map<Str, Str>, std::less<>> texts;
};

/// Its text is "file:line: what is wrong".
class PanelFileError : public std::runtime_error {
public:
    PanelFileError(const std::filesystem::path& path, int line, const Str& what);

    const std::filesystem::path& path() const { return path_; }
    int line() const { return line_; }

private:
    std::filesystem::path path_;
    int line_;
};

/// Throws `PanelFileError` for a file that cannot be read or is not a panel file.
PanelFile readPanelFile(const std::filesystem::path& path);

} // namespace opdesk

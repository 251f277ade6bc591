/*
 * Converts C++ values to plain Python objects with the overloads of `plain`, and back with those
 * of `read`. `toPlain` and `fromPlain` are the way in from outside, and compound values use them
 * again for their parts, which is how nested values work. `fromPlain` first tries the object as a
 * wrapped pointer to the wanted type and reads it as plain data only if that fails. Record lists
 * are built by `recordList`, which needs the columns before the rows because each cell is read as
 * its column's type. When Python reports a failure, its exception stays set and `Error` is thrown.
 */
#include "python/runtime/values.hpp"

#include "platform/vorn/values/components.hpp"
#include "platform/vorn/values/text.hpp"
#include "python/runtime/pointer.hpp"

#include <fmt/core.h>

#include <memory>

namespace python {
namespace {

using namespace vorn;
using detail::Compound;

/// Texts need not be UTF-8; this lets any bytes go to Python and back.
constexpr const char* keepBytes = "surrogateescape";

/// `Rows` and `Picture` are written in Python.
Ref plainClass(const char* name) {
    return Ref(PyObject_GetAttrString(Ref(PyImport_ImportModule("vorn")).get(), name));
}

// Calls `toPlain` because the `plain` overloads for numbers come later and would not be found from
// here. The tuple takes references of its own, so the temporary ones may end with the statement.
template <class... Values>
Ref plainTuple(const Values&... values) {
    return Ref(PyTuple_Pack(sizeof...(values), toPlain(values).get()...));
}

void append(const Ref& list, const Ref& item) {
    if (PyList_Append(list.get(), item.get()) < 0)
        throw Error{};
}

// Being no template, this wins over the integral overload for a bool, so Python gets True and not
// 1.
Ref plain(bool value) {
    return Ref(PyBool_FromLong(value));
}

template <std::integral T>
Ref plain(T value) {
    // Unsigned values need their own call: as a `long long`, the highest `uint64_t` would arrive
    // as -1.
    return Ref(std::is_signed_v<T> ? PyLong_FromLongLong(value) : PyLong_FromUnsignedLongLong(value));
}

Ref plain(double value) {
    return Ref(PyFloat_FromDouble(value));
}

Ref plain(const Str& text) {
    return Ref(PyUnicode_DecodeUTF8(text.data(), std::ssize(text), keepBytes));
}

Ref plain(const Strpair& pair) {
    return plainTuple(pair.first, pair.second);
}

template <Compound T>
Ref plain(T value) {
    return std::apply([](auto... numbers) { return plainTuple(numbers...); }, detail::components(value));
}

Ref bytesOf(std::span<const uint8_t> bytes) {
    return Ref(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes)));
}

Ref plain(const mdata& bytes) {
    return bytesOf(bytes);
}

template <class T>
Ref plain(const std::vector<T>& elements) {
    const Ref list(PyList_New(0));
    for (const T& element : elements)
        append(list, plain(element));
    return list;
}

Ref plain(const image& picture) {
    return Ref(PyObject_CallFunction(plainClass("Picture").get(), "iiiO", int(picture.kind()), picture.width(),
                                     picture.height(), bytesOf(picture.bytes()).get()));
}

Ref plain(const Rcrddscr& columns) {
    return plain(columns.toPairs());
}

// Makes one dict per row, from column name to cell. A cell that is a record list itself comes back
// here through `toPlain`.
Ref plain(const Mrcrd& list) {
    const Rcrddscr& columns = list.descriptor();
    const Ref rows(PyObject_CallOneArg(plainClass("Rows").get(), plain(columns).get()));
    for (size_t row = 0; row < list.size(); ++row) {
        const Ref cells(PyDict_New());
        for (size_t column = 0; column < columns.size(); ++column) {
            const Ref cell = std::visit([](const auto& value) { return toPlain(value); }, *list.value(row, column));
            if (PyDict_SetItem(cells.get(), plain(columns[column].name).get(), cell.get()) < 0)
                throw Error{};
        }
        // `PyList_Append` refuses anything but a list, so the Python class `Rows` has to derive
        // from `list`.
        append(rows, cells);
    }
    return rows;
}

Ref plain(const Pair<Mrcrd>& pair) {
    return plainTuple(pair.first, pair.second);
}

[[noreturn]] void refuse(PyObject* object, std::string_view wanted) {
    raise(PyExc_TypeError, fmt::format("need {}, not '{}'", wanted, Py_TYPE(object)->tp_name));
}

/// The items of anything iterable but a text, whose letters nobody means.
std::vector<Ref> itemsOf(PyObject* object) {
    if (PyUnicode_Check(object))
        refuse(object, "a list or tuple");
    // The tuple fixes the items before any is converted. Conversions can run the script's code,
    // which might change a list while it is being walked.
    const Ref tuple(PySequence_Tuple(object));
    std::vector<Ref> items;
    for (Py_ssize_t index = 0; index < PyTuple_GET_SIZE(tuple.get()); ++index)
        items.push_back(Ref::to(PyTuple_GET_ITEM(tuple.get(), index)));
    return items;
}

std::vector<Ref> itemsOf(PyObject* object, size_t count) {
    auto items = itemsOf(object);
    if (items.size() != count)
        raise(PyExc_ValueError, fmt::format("need {} values, not {}", count, items.size()));
    return items;
}

template <class... Parts>
void readParts(PyObject* object, Parts&... parts) {
    const auto items = itemsOf(object, sizeof...(parts));
    // A comma fold runs from left to right, so the first part gets item 0. Parts before a failing
    // one have been assigned already.
    size_t index = 0;
    ((parts = fromPlain<Parts>(items[index++].get())), ...);
}

// Takes any object by its truth value: 0 and an empty list are false, while the text "0" is true.
void read(PyObject* object, bool& value) {
    value = isTrue(object);
}

template <std::integral T>
void read(PyObject* object, T& value) {
    // Admits only objects that stand for a whole number, so 2.5 is a TypeError instead of being
    // cut to 2.
    const Ref number(PyNumber_Index(object));
    std::conditional_t<std::is_signed_v<T>, long long, unsigned long long> wide;
    if constexpr (std::is_signed_v<T>)
        wide = PyLong_AsLongLong(number.get());
    else
        wide = PyLong_AsUnsignedLongLong(number.get());
    // The result alone cannot show a failure, because -1, which stands for one, is also a valid
    // number.
    if (PyErr_Occurred())
        throw Error{};
    // For an `int8_t`, 300 fits into `wide` but not between -128 and 127, so it raises an
    // OverflowError instead of wrapping to 44.
    if (!std::in_range<T>(wide))
        raise(PyExc_OverflowError, fmt::format("{} is not within {} and {}", wide, +std::numeric_limits<T>::min(),
                                               +std::numeric_limits<T>::max()));
    value = static_cast<T>(wide);
}

void read(PyObject* object, double& value) {
    value = PyFloat_AsDouble(object);
    if (PyErr_Occurred())
        throw Error{};
}

void read(PyObject* object, Str& text) {
    if (!PyUnicode_Check(object))
        refuse(object, "a str");
    // Reverses the decoding in `plain`: a stray byte 0xFF reaches Python as U+DCFF and becomes
    // 0xFF again here. Other lone surrogates, such as U+D800, raise an encoding error.
    const Ref bytes(PyUnicode_AsEncodedString(object, "utf-8", keepBytes));
    text.assign(PyBytes_AS_STRING(bytes.get()), PyBytes_GET_SIZE(bytes.get()));
}

void read(PyObject* object, Strpair& pair) {
    readParts(object, pair.first, pair.second);
}

template <Compound T>
void read(PyObject* object, T& value) {
    // The components are references, so the numbers are written straight into `value`.
    std::apply([&](auto&... numbers) { readParts(object, numbers...); }, detail::components(value));
}

void read(PyObject* object, mdata& bytes) {
    Py_buffer buffer;
    if (PyObject_GetBuffer(object, &buffer, PyBUF_SIMPLE) < 0)
        throw Error{};
    // Gives the buffer back even if `assign` throws. A bytearray cannot be resized while its
    // buffer is out.
    const std::unique_ptr<Py_buffer, void (*)(Py_buffer*)> release(&buffer, PyBuffer_Release);
    const auto* const begin = static_cast<const uint8_t*>(buffer.buf);
    bytes.assign(begin, begin + buffer.len);
}

// Appends without clearing first, which relies on the empty vector that `fromPlain` passes in.
template <class T>
void read(PyObject* object, std::vector<T>& elements) {
    for (const Ref& item : itemsOf(object))
        elements.push_back(fromPlain<T>(item.get()));
}

// Expects the four items in the order in which `plain` hands them to `Picture`: kind, width,
// height, bytes.
void read(PyObject* object, image& picture) {
    int16_t kind = 0;
    Lpnt size;
    mdata pixels;
    readParts(object, kind, size.x, size.y, pixels);
    picture = image(ImageKind(kind), size.x, size.y, pixels);
}

void read(PyObject* object, Rcrddscr& columns) {
    // Columns come either as one text or as pairs of texts. Both ways yield something empty if
    // they cannot be understood.
    const auto parsed = PyUnicode_Check(object) ? fromText<Rcrddscr>(fromPlain<Str>(object))
                                                : Rcrddscr::fromPairs(fromPlain<Mstrpair>(object));
    if (!parsed) {
        PyErr_Format(PyExc_ValueError, "%R are not columns of known types", object);
        throw Error{};
    }
    columns = *parsed;
}

// Rows without a `columns` attribute do not tell the types of their cells, so they are accepted
// only when there are none. The list then stays as it was passed in.
void read(PyObject* object, Mrcrd& list) {
    if (PyObject_HasAttrString(object, "columns"))
        list = recordList(Ref(PyObject_GetAttrString(object, "columns")).get(), object);
    else if (!itemsOf(object).empty())
        refuse(object, "rows with their columns (vorn.Rows)");
}

void read(PyObject* object, Pair<Mrcrd>& pair) {
    readParts(object, pair.first, pair.second);
}

/// Adds a line to the exception that is set.
void addNote(const Str& note) {
    PyObject *type, *exception, *traceback;
    // The exception has to be taken out before `add_note` may be called. Should that call fail,
    // `PyErr_Restore` drops the new exception in favour of the first.
    PyErr_Fetch(&type, &exception, &traceback);
    PyErr_NormalizeException(&type, &exception, &traceback);
    Py_XDECREF(PyObject_CallMethod(exception, "add_note", "s", note.c_str()));
    PyErr_Restore(type, exception, traceback);
}

void readCell(PyObject* object, Mrcrd::Row row, size_t index) {
    const Column& column = row.list().descriptor()[index];
    // The zero value selects the variant's alternative for the column, and the visitor below reads
    // the object as exactly that type.
    Value cell = zeroValue(column.type);
    try {
        std::visit([&]<class T>(T& value) { value = fromPlain<T>(object); }, cell);
    } catch (const Error&) {
        addNote(fmt::format("in row {}, column {}:{}", row.index(), column.name, typeName(column.type)));
        // Goes on with the same exception, so a failure in a nested list collects one note per
        // level, the innermost first.
        throw;
    }
    row.list().setValue(row.index(), index, std::move(cell));
}

void readRow(PyObject* object, Mrcrd::Row row) {
    const Rcrddscr& columns = row.list().descriptor();
    // A row that is not a dict needs one cell for every column, in their order. A dict may leave
    // columns out, and those keep what `append` gave them.
    if (!PyDict_Check(object)) {
        const auto cells = itemsOf(object, columns.size());
        for (size_t column = 0; column < cells.size(); ++column)
            readCell(cells[column].get(), row, column);
        return;
    }
    // Walks a copy of the dict's items, so code of the script that runs during a conversion may
    // change the dict.
    for (const Ref& item : itemsOf(Ref(PyDict_Items(object)).get())) {
        const Str name = fromPlain<Str>(PyTuple_GET_ITEM(item.get(), 0));
        if (!columns.contains(name))
            raise(PyExc_ValueError, fmt::format("no column '{}' among {}", name, toText(columns)));
        readCell(PyTuple_GET_ITEM(item.get(), 1), row, columns.find(name));
    }
}

/// Stops a list that contains itself.
class Nesting {
public:
    Nesting() {
        // Checks before counting, because the destructor does not run for an object whose
        // constructor has thrown. The depth therefore stays balanced.
        if (depth == Mrcrd::maxNesting)
            raise(PyExc_ValueError, "record lists are nested too deeply");
        ++depth;
    }
    // A copy would lower the depth a second time.
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;
    ~Nesting() { --depth; }

private:
    static inline thread_local int depth = 0;
};

} // namespace

template <class T>
Ref toPlain(const T& value) {
    return plain(value);
}

template <class T>
T fromPlain(PyObject* object) {
    // A wrapped object is copied, so the result does not depend on how long the script keeps it.
    // None and deleted objects give null here and go on to `read`.
    if constexpr (pointerType<T> != nullptr)
        if (const void* const wrapped = pointerIn(object, pointerType<T>))
            return *static_cast<const T*>(wrapped);
    T value{};
    read(object, value);
    return value;
}

Mrcrd recordList(PyObject* columns, PyObject* rows) {
    // Must live until the rows have been read, since a cell that holds a record list calls this
    // function again. If any row fails, the whole list is dropped.
    const Nesting nesting;
    Mrcrd list(fromPlain<Rcrddscr>(columns));
    for (const Ref& row : itemsOf(rows))
        readRow(row.get(), list.append());
    return list;
}

// The templates' bodies are visible only here, so a new type needs its `plain` and `read` above
// and an entry below, or its users will not link.
#define PLAIN(T)                                                                                                       \
    template Ref toPlain(const T&);                                                                                    \
    template T fromPlain(PyObject*);
// clang-format off
PLAIN(bool) PLAIN(double) PLAIN(int8_t) PLAIN(int16_t) PLAIN(int32_t) PLAIN(int64_t)
PLAIN(uint8_t) PLAIN(uint16_t) PLAIN(uint32_t) PLAIN(uint64_t)
PLAIN(Str) PLAIN(Strpair) PLAIN(Dpair) PLAIN(Lpair) PLAIN(Spair) PLAIN(Lpnt) PLAIN(Lrect) PLAIN(Dpnt) PLAIN(Drect)
PLAIN(Mstr) PLAIN(Mstrpair) PLAIN(Mrcrd) PLAIN(Rcrddscr) PLAIN(Pair<Mrcrd>) PLAIN(mdata) PLAIN(image)
// clang-format on

} // namespace python

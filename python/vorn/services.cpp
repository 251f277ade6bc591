/*
 * Connects the script to other processes and disconnects it, stops the main loop, and moves
 * pictures between PNG files and Python values. `init` fills one process-wide optional and `term`
 * empties it, so a second `init` is refused until `term` has run. The picture functions lay a
 * pixel view over the image's own buffer, which the PNG code reads or fills directly, and they
 * turn a `std::runtime_error` into a Python `OSError`.
 */
#include "python/vorn/services.hpp"

#include "platform/pixkit/png.hpp"
#include "platform/vorn/loop/loop.hpp"
#include "platform/vorn/remote/remote_ports.hpp"
#include "python/runtime/main_loop.hpp"
#include "python/runtime/values.hpp"

namespace python {
namespace {

/// Never destroyed: only `term` knows that the framework is still whole.
std::optional<vorn::RemotePorts>& remotePorts() {
    static auto& instance = *new std::optional<vorn::RemotePorts>;
    return instance;
}

std::filesystem::path fileName(PyObject* path) {
    PyObject* bytes = nullptr;
    PyUnicode_FSConverter(path, &bytes);
    return PyBytes_AS_STRING(Ref(bytes).get());
}

template <class View, class Byte>
View viewOf(const vorn::image& picture, std::span<Byte> bytes) {
    const auto pixels = reinterpret_cast<typename View::x_iterator>(bytes.data());
    // Rows are `bytesPerRow` apart, which need not be width times pixel size. The view only
    // borrows the bytes, so the picture must outlive it.
    return boost::gil::interleaved_view(picture.width(), picture.height(), pixels, picture.bytesPerRow());
}

} // namespace

void init(const std::string& applname, const std::string& broker, const std::string& nameSpace) {
    if (!requireLoopThread())
        throw Error{};
    if (remotePorts())
        raise(PyExc_RuntimeError, "the framework is initialised already");
    // The settings take the broker first, unlike the parameters here; all are strings, so a swap
    // would still compile.
    remotePorts().emplace(vorn::RemoteSettings{broker, applname, nameSpace});
}

void term() {
    if (isDispatching())
        raise(PyExc_RuntimeError, "the framework cannot end inside a handler");
    remotePorts().reset();
}

void quit() {
    vorn::loop().quit();
}

PyObject* readPng(PyObject* path) try {
    const auto file = fileName(path);
    const auto size = pixkit::read_png_dimensions(file);
    vorn::image picture(vorn::ImageKind::Bgr, int32_t(size.x), int32_t(size.y));
    pixkit::read_png(file, viewOf<pixkit::bgr8_view_t>(picture, picture.writableBytes()));
    return toPlain(picture).release();
} catch (const std::runtime_error& error) {
    raise(PyExc_OSError, error.what());
}

/// Lets other threads of the interpreter run while it lives, as long as the calling thread touches no Python object.
class WithoutInterpreter {
public:
    WithoutInterpreter() : mState(PyEval_SaveThread()) {}
    ~WithoutInterpreter() { PyEval_RestoreThread(mState); }
    WithoutInterpreter(const WithoutInterpreter&) = delete;
    WithoutInterpreter& operator=(const WithoutInterpreter&) = delete;

private:
    PyThreadState* mState;
};

// The picture is encoded without the interpreter, so that a script writes several at once on threads of its own.
void writePng(PyObject* path, PyObject* picture, bool fast) try {
    const auto source = fromPlain<vorn::image>(picture);
    const auto file = fileName(path);
    const auto compression = fast ? pixkit::PngCompression::Fast : pixkit::PngCompression::Default;
    // Declared last because the conversions above touch Python objects and need the lock. It is
    // also destroyed first, even when encoding throws, so the lock is held again before the
    // handler below raises.
    const WithoutInterpreter unlocked;
    if (source.kind() == vorn::ImageKind::Grey)
        pixkit::write_png(file, viewOf<pixkit::gray8c_view_t>(source, source.bytes()), compression);
    else
        pixkit::write_png(file, viewOf<pixkit::bgr8c_view_t>(source, source.bytes()), compression);
} catch (const std::runtime_error& error) {
    raise(PyExc_OSError, error.what());
}

} // namespace python

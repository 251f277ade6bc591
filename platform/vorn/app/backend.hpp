// A user-interface back-end: a library that runs the main loop under a toolkit (see hosts/backends).
#pragma once

#include <string>
#include <string_view>

namespace vorn {

/// The toolkit is initialised for as long as the object exists.
class Backend {
public:
    /// Throws `std::runtime_error` if there is no such back-end or its toolkit does not start.
    explicit Backend(std::string_view name);
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;
    ~Backend() { term_(); }

    void run() { mainloop_(); }
    /// The short name: "gtk" for "vorn_gtk.dll" as for "gtk".
    const std::string& name() const { return name_; }

private:
    std::string name_;
    int (*mainloop_)();
    void (*term_)();
};

} // namespace vorn

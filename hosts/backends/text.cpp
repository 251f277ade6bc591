// The back-end without a toolkit: the framework's own loop.
#include "hosts/backends/backend.hpp"

int apprcv_init() {
    return 0;
}

int apprcv_mainloop() {
    vorn::loop().run();
    return 0;
}

void apprcv_term() {}

# The outside libraries, each as an imported target. packages.txt names their Debian packages.

find_package(PkgConfig REQUIRED)

find_package(Boost 1.74 REQUIRED COMPONENTS program_options)
find_package(fmt REQUIRED)
find_package(Freetype REQUIRED)
find_package(PNG REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)

pkg_check_modules(aravis REQUIRED IMPORTED_TARGET aravis-0.8)
pkg_check_modules(gtk REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(hwy REQUIRED IMPORTED_TARGET libhwy)
pkg_check_modules(icu REQUIRED IMPORTED_TARGET icu-i18n icu-uc)
pkg_check_modules(sdl REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(socketcan REQUIRED IMPORTED_TARGET libsocketcan)
pkg_check_modules(toml REQUIRED IMPORTED_TARGET tomlplusplus)
pkg_check_modules(x11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(zmq REQUIRED IMPORTED_TARGET libzmq)

# OpenCV's own CMake package comes only with all of its modules; we use two.
find_path(OPENCV_INCLUDE opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
add_library(OpenCV::imgproc INTERFACE IMPORTED)
target_include_directories(OpenCV::imgproc INTERFACE "${OPENCV_INCLUDE}")
target_link_libraries(OpenCV::imgproc INTERFACE opencv_imgproc opencv_core)

# CMake's module for wxWidgets defines only variables.
find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base)
add_library(wx::core INTERFACE IMPORTED)
target_include_directories(wx::core INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(wx::core INTERFACE ${wxWidgets_DEFINITIONS})
target_link_libraries(wx::core INTERFACE ${wxWidgets_LIBRARIES})

# The distribution's interpreter, whatever else is on the PATH: the modules are built for it.
set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "Python that runs the generators and loads the modules")
find_package(Python3 REQUIRED COMPONENTS Interpreter Development.Module)
find_package(SWIG 4.1 REQUIRED COMPONENTS python)

# Language level, warnings, sanitizers, compiler cache and where the products land.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_LINK_DEPENDS_NO_SHARED ON)
set(CMAKE_OPTIMIZE_DEPENDENCIES ON)

# Assertions stay on in every build; -O2 with the full vectoriser is as fast as -O3 here and compiles sooner.
set(CMAKE_CXX_FLAGS_RELEASE "-O2")
set(CMAKE_CXX_FLAGS_DEBUG "-O1 -g1 -fno-omit-frame-pointer")

add_compile_options(
    -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Woverloaded-virtual -Werror
    -Wno-missing-field-initializers # designated initialisers leave defaults out on purpose
    -fPIC -pthread -fno-semantic-interposition
    -ffp-contract=off) # results must not depend on the processor's fused multiply-add
add_link_options(-pthread -fuse-ld=mold)

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(
        -fvect-cost-model=dynamic
        -Wno-error=invalid-pch
        # GCC 12 raises these falsely inside std::string, std::optional and std::variant.
        -Wno-restrict -Wno-maybe-uninitialized)
endif()

# __FILE__ is relative to the repository, also when ccache hands the compiler relative paths.
file(RELATIVE_PATH source_from_build "${PROJECT_BINARY_DIR}" "${PROJECT_SOURCE_DIR}/CMakeLists.txt")
string(REPLACE "CMakeLists.txt" "" source_from_build "${source_from_build}")
add_compile_options("-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=" "-fmacro-prefix-map=${source_from_build}=")

set(SANITIZE "" CACHE STRING "Comma-separated sanitizers, as for -fsanitize=")
option(FUZZ "Build the libFuzzer targets (needs Clang)" OFF)
if(SANITIZE)
    add_compile_options(-fsanitize=${SANITIZE} -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${SANITIZE})
    add_compile_definitions(_GLIBCXX_ASSERTIONS)
endif()
if(FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

find_program(CCACHE ccache)
if(CCACHE)
    set(CMAKE_CXX_COMPILER_LAUNCHER
        env "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}" CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime "${CCACHE}")
endif()

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bin")
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/lib")
set(CMAKE_INSTALL_RPATH "$ORIGIN/../lib")

# Every include names its path from the top of the repository; generated headers mirror that tree.
set(GENERATED_DIR "${PROJECT_BINARY_DIR}/generated")
include_directories("${PROJECT_SOURCE_DIR}" "${GENERATED_DIR}")

# The helpers that every folder's CMakeLists.txt calls. Unless SOURCES is given, a target is made of
# the *.cpp files of its folder and of the sub-folders named by FOLDERS.

include(GoogleTest)

# Adds every folder below the given ones that has a CMakeLists.txt.
function(add_layers)
    foreach(layer IN LISTS ARGN)
        file(GLOB_RECURSE lists CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${layer}/CMakeLists.txt")
        foreach(list IN LISTS lists)
            cmake_path(GET list PARENT_PATH folder)
            add_subdirectory("${folder}")
        endforeach()
    endforeach()
endfunction()

function(_add_precompiled_header name)
    file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/pch/empty.cpp" CONTENT "")
    add_library(${name} OBJECT "${PROJECT_BINARY_DIR}/pch/empty.cpp")
    set(headers algorithm array atomic chrono cmath deque filesystem functional map memory mutex optional set span
        sstream string thread unordered_map variant vector fmt/format.h ${ARGN})
    list(TRANSFORM headers REPLACE "(.+)" "<\\1>")
    target_precompile_headers(${name} PRIVATE ${headers})
    target_link_libraries(${name} PRIVATE fmt::fmt)
endfunction()

_add_precompiled_header(pch_std)
_add_precompiled_header(pch_statechart
    boost/mpl/list.hpp boost/statechart/custom_reaction.hpp boost/statechart/event.hpp
    boost/statechart/in_state_reaction.hpp boost/statechart/simple_state.hpp boost/statechart/state.hpp
    boost/statechart/state_machine.hpp boost/statechart/transition.hpp)
_add_precompiled_header(pch_test gtest/gtest.h gmock/gmock.h)
target_compile_options(pch_test PRIVATE -O0)
target_link_libraries(pch_test PRIVATE GTest::gtest)

# Gives `name` its sources, libraries and precompiled header from the caller's parsed arguments.
macro(_fill_target name default_folder default_pch)
    if(NOT ARG_SOURCES)
        foreach(folder ${default_folder} ${ARG_FOLDERS})
            file(GLOB found CONFIGURE_DEPENDS "${folder}/*.cpp")
            list(APPEND ARG_SOURCES ${found})
        endforeach()
    endif()
    if(NOT ARG_PCH)
        set(ARG_PCH ${default_pch})
    endif()
    target_sources(${name} PRIVATE ${ARG_SOURCES})
    target_link_libraries(${name} PUBLIC fmt::fmt ${ARG_USES} PRIVATE ${ARG_PRIVATE})
    if(NOT ARG_PCH STREQUAL "none" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_precompile_headers(${name} REUSE_FROM pch_${ARG_PCH})
    endif()
endmacro()

set(_target_lists SOURCES FOLDERS USES PRIVATE)

# Every records file's columns, which mkstore reads beside a catalogue: see docs/programs/mkstore.md.
set(TABLE_RECORDS_DIR "${PROJECT_BINARY_DIR}/records")
add_custom_target(table_records)

# Compiles the records files <file>.idl of the caller's folder into the field names and descriptors of `name`, in the
# header <folder>/<file>.hpp, and their columns into the records folder.
function(_add_records name)
    file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
    file(GLOB compiler CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/platform/vorn/idl/*.py")
    set(declarations ${ARGN})
    list(TRANSFORM declarations PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")
    set(headers ${ARGN})
    list(TRANSFORM headers REPLACE "(.+)\\.idl$" "${GENERATED_DIR}/${folder}/\\1.hpp")
    set(source "${GENERATED_DIR}/${folder}/${name}_records.cpp")
    set(columns "${TABLE_RECORDS_DIR}/${name}.toml")
    add_custom_command(OUTPUT ${headers} ${source} ${columns}
        COMMAND Python3::Interpreter -B "${PROJECT_SOURCE_DIR}/platform/vorn/idl/vornidl.py"
            --library ${name} --folder ${folder} --out "${GENERATED_DIR}" --records "${columns}" ${declarations}
        DEPENDS ${compiler} ${declarations}
        COMMENT "Compiling the records of ${name}")
    add_custom_target(${name}_records DEPENDS ${headers} ${source} ${columns})
    add_dependencies(${name} ${name}_records)
    add_dependencies(table_records ${name}_records)
    set_property(GLOBAL APPEND PROPERTY TABLE_RECORDS_FILES ${columns})
    target_sources(${name} PRIVATE ${source})
endfunction()

# Removes the columns of libraries that no longer declare records, which mkstore would still read. Called once all
# folders have been added.
function(remove_stale_records)
    get_property(current GLOBAL PROPERTY TABLE_RECORDS_FILES)
    file(GLOB found "${TABLE_RECORDS_DIR}/*.toml")
    foreach(file IN LISTS found)
        if(NOT file IN_LIST current)
            file(REMOVE "${file}")
        endif()
    endforeach()
endfunction()

# Installs `name` and notes it, so that install_linked_libraries() can install what it loads.
function(_install_target name)
    install(TARGETS ${name} ${ARGN})
    set_property(GLOBAL APPEND PROPERTY PROJECT_INSTALLED_TARGETS ${name})
endfunction()

# The project's shared libraries that `target` links, directly or through others, as `out`.
function(_linked_libraries target out)
    set(found)
    set(pending ${target})
    set(seen)
    while(pending)
        list(POP_FRONT pending current)
        if(current IN_LIST seen OR NOT TARGET ${current})
            continue()
        endif()
        list(APPEND seen ${current})
        get_target_property(type ${current} TYPE)
        if(type STREQUAL "SHARED_LIBRARY" AND NOT current STREQUAL target)
            list(APPEND found ${current})
        endif()
        set(links)
        foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
            get_target_property(values ${current} ${property})
            if(values)
                list(APPEND links ${values})
            endif()
        endforeach()
        foreach(link IN LISTS links)
            # A plug-in's _code library names its plug-in's libraries through a generator expression.
            if(link MATCHES "^\\$<TARGET_PROPERTY:([^,>]+),LINK_LIBRARIES>$")
                list(APPEND pending ${CMAKE_MATCH_1})
            elseif(NOT link MATCHES "^\\$<")
                list(APPEND pending ${link})
            endif()
        endforeach()
    endwhile()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# Installs each library that an installed program, plug-in or module loads and that was not installed for itself, so
# that the installed tree runs. Called once all folders have been added.
function(install_linked_libraries)
    get_property(installed GLOBAL PROPERTY PROJECT_INSTALLED_TARGETS)
    set(added)
    foreach(target IN LISTS installed)
        _linked_libraries(${target} libraries)
        foreach(library IN LISTS libraries)
            get_target_property(excluded ${library} PROJECT_NO_INSTALL)
            if(excluded AND NOT library IN_LIST added)
                install(TARGETS ${library} LIBRARY DESTINATION lib)
                list(APPEND added ${library})
            endif()
        endforeach()
    endforeach()
endfunction()

# project_library(name [USES public libraries] [PRIVATE libraries] [RECORDS records files] [PCH std|statechart|none]
#                 [NO_INSTALL])
# One that is LOADED_BY_PYTHON leaves Python's own functions to the interpreter.
function(project_library name)
    cmake_parse_arguments(ARG "NO_INSTALL;LOADED_BY_PYTHON" PCH "${_target_lists};RECORDS" ${ARGN})
    add_library(${name} SHARED)
    _fill_target(${name} . std)
    if(ARG_RECORDS)
        _add_records(${name} ${ARG_RECORDS})
    endif()
    if(NOT SANITIZE AND NOT ARG_LOADED_BY_PYTHON)
        target_link_options(${name} PRIVATE -Wl,--no-undefined)
    endif()
    if(ARG_LOADED_BY_PYTHON)
        set_target_properties(${name} PROPERTIES PROJECT_LOADED_BY_PYTHON TRUE)
    endif()
    if(ARG_NO_INSTALL)
        set_target_properties(${name} PROPERTIES PROJECT_NO_INSTALL TRUE)
    else()
        _install_target(${name} LIBRARY DESTINATION lib)
    endif()
endfunction()

# Lets hot loops over bit images count with the processor's own instruction, which every x86 since 2008 has.
function(sources_count_bits)
    if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
        set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS -mpopcnt SKIP_PRECOMPILE_HEADERS ON)
    endif()
endfunction()

# A library that a host loads by name at run time: lib/<name>.so. Its own tables in the data store are declared in the
# RECORDS files (docs/writing-a-plugin.md). It exports nothing but its entry points,
# so a test of its inner parts USES <name>_code instead.
function(project_plugin name)
    project_library(${name} ${ARGN})
    set_target_properties(${name} PROPERTIES PREFIX "")
    target_link_options(${name} PRIVATE "-Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/plugin.exports")

    add_library(${name}_code INTERFACE)
    target_sources(${name}_code INTERFACE $<TARGET_OBJECTS:${name}>)
    target_link_libraries(${name}_code INTERFACE $<TARGET_PROPERTY:${name},LINK_LIBRARIES>)
endfunction()

# project_program(name [USES libraries] [NO_INSTALL])
# Every program sets its standard streams up before `main` (os::keepStandardStreams).
function(project_program name)
    cmake_parse_arguments(ARG NO_INSTALL PCH "${_target_lists}" ${ARGN})
    add_executable(${name})
    _fill_target(${name} . std)
    target_link_libraries(${name} PRIVATE program_start)
    if(NOT ARG_NO_INSTALL)
        _install_target(${name} RUNTIME DESTINATION bin)
    endif()
endfunction()

# Completes a test's ARG_TIMEOUT: its default, and the allowance for a sanitizer's slowness.
macro(_settle_timeout default)
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT ${default})
    endif()
    if(SANITIZE)
        math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 5")
    endif()
endmacro()

# project_test(name [USES libraries] [NEEDS programs and plug-ins it starts] [TIMEOUT s] [SERIAL] [OPTIMIZE])
# One program from test/*.cpp; CTest runs each of its cases in a process of its own. Tests are
# compiled without optimisation, which halves their build time, unless they ask to OPTIMIZE.
function(project_test name)
    cmake_parse_arguments(ARG "SERIAL;OPTIMIZE" "TIMEOUT" "${_target_lists};NEEDS" ${ARGN})
    add_executable(${name})
    if(ARG_OPTIMIZE)
        _fill_target(${name} test none)
    else()
        _fill_target(${name} test test)
        target_compile_options(${name} PRIVATE -O0)
    endif()
    target_link_libraries(${name} PRIVATE GTest::gmock GTest::gtest_main)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/test")
    if(ARG_NEEDS)
        add_dependencies(${name} ${ARG_NEEDS})
    endif()
    _settle_timeout(60)
    gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        NO_PRETTY_VALUES PROPERTIES TIMEOUT ${ARG_TIMEOUT} RUN_SERIAL ${ARG_SERIAL})
endfunction()

add_custom_target(all_benchmarks)

# A program that prints `name value` lines; `make bench` runs those that the Makefile lists.
function(project_benchmark name)
    project_program(${name} NO_INSTALL ${ARGN})
    target_link_libraries(${name} PRIVATE benchmark::benchmark)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/benchmarks")
    add_dependencies(all_benchmarks ${name})
endfunction()

add_custom_target(all_fuzzers)

# project_fuzzer(name [USES libraries] [FLAGS libFuzzer flags])
# A libFuzzer target named *_fuzzer. The `fuzz` preset builds it into bin/ and lists it in fuzzers/<name>.flags with
# the flags that tests/soak/fuzzers gives it; outside that preset it is only compiled, so that it cannot rot.
function(project_fuzzer name)
    cmake_parse_arguments(ARG "" "" "${_target_lists};FLAGS" ${ARGN})
    if(NOT name MATCHES "_fuzzer$")
        message(FATAL_ERROR "A fuzzer's name ends in _fuzzer: ${name}")
    endif()
    if(FUZZ)
        add_executable(${name})
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
        add_dependencies(all_fuzzers ${name})
        list(JOIN ARG_FLAGS "\n" flags)
        file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/fuzzers/${name}.flags" CONTENT "${flags}\n" @ONLY)
    else()
        add_library(${name} OBJECT)
    endif()
    _fill_target(${name} fuzz std)
endfunction()

# project_interfaces(name INTERFACES names in the order of the module's table [arguments of project_library])
# A library from the declarations <interface>.idl of this folder and the hand-written sources beside them.
function(project_interfaces name)
    cmake_parse_arguments(IDL "" "" "INTERFACES;${_target_lists}" ${ARGN})
    file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
    file(GLOB compiler CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/platform/vorn/idl/*.py")
    list(TRANSFORM IDL_INTERFACES REPLACE "(.+)" "${CMAKE_CURRENT_SOURCE_DIR}/\\1.idl" OUTPUT_VARIABLE declarations)
    list(TRANSFORM IDL_INTERFACES REPLACE "(.+)" "${GENERATED_DIR}/${folder}/\\1.hpp" OUTPUT_VARIABLE generated)
    list(APPEND generated "${GENERATED_DIR}/${folder}/${name}.hpp" "${GENERATED_DIR}/${folder}/${name}.cpp")
    add_custom_command(OUTPUT ${generated}
        COMMAND Python3::Interpreter -B "${PROJECT_SOURCE_DIR}/platform/vorn/idl/vornidl.py"
            --library ${name} --folder ${folder} --out "${GENERATED_DIR}" ${declarations}
        DEPENDS ${compiler} ${declarations}
        COMMENT "Compiling the interfaces of ${name}")
    project_library(${name} ${IDL_UNPARSED_ARGUMENTS}
        SOURCES ${IDL_SOURCES} FOLDERS ${IDL_FOLDERS} USES vorn_ports ${IDL_USES} PRIVATE ${IDL_PRIVATE})
    target_sources(${name} PRIVATE ${generated})
endfunction()

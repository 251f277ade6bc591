# The helpers for Python modules and their tests; docs/python.md explains how a module is put together.

set(PYTHON_MODULE_DIR "${PROJECT_BINARY_DIR}/python")

# What a script's environment needs to import this build's modules and to start its programs, as NAME=value.
set(PYTHON_ENVIRONMENT "PYTHONPATH=${PYTHON_MODULE_DIR}" "PROJECT_BIN=${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
if(SANITIZE MATCHES "address|thread")
    # The interpreter is not instrumented, so the sanitizer has to be loaded before it, and with it the C++ library
    # whose exceptions it watches. The interpreter never frees much of its memory.
    string(SUBSTRING "${CMAKE_MATCH_0}" 0 1 letter)
    execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=lib${letter}san.so
        OUTPUT_VARIABLE sanitizer OUTPUT_STRIP_TRAILING_WHITESPACE)
    list(APPEND PYTHON_ENVIRONMENT
        "LD_PRELOAD=${sanitizer}:libstdc++.so.6" ASAN_OPTIONS=detect_leaks=0 PYTHONMALLOC=malloc)
endif()

# project_python_module(name [USES libraries] [NEEDS modules it imports] [NO_INSTALL])
# The target _<name>: python/_<name>.so and its classes python/<name>.py, from this folder's <name>.i, the table of
# interfaces <name>.toml, and the C++ and Python files beside them.
function(project_python_module name)
    cmake_parse_arguments(ARG NO_INSTALL "" "USES;NEEDS" ${ARGN})
    file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
    set(table "${CMAKE_CURRENT_SOURCE_DIR}/${name}.toml")
    set(interfaces "${GENERATED_DIR}/${folder}/${name}_interfaces.i")
    set(wrapper "${GENERATED_DIR}/${folder}/${name}_wrap.cpp")
    set(classes "${PYTHON_MODULE_DIR}/${name}.py")

    file(STRINGS "${table}" line REGEX "^folder = ")
    string(REGEX REPLACE "^folder = \"(.*)\"" "\\1" declared_in "${line}")
    file(GLOB inputs CONFIGURE_DEPENDS
        "${PROJECT_SOURCE_DIR}/platform/vorn/idl/*.py" "${PROJECT_SOURCE_DIR}/${declared_in}/*.idl")
    add_custom_command(OUTPUT "${interfaces}"
        COMMAND Python3::Interpreter -B "${PROJECT_SOURCE_DIR}/platform/vorn/idl/vornswig.py"
            --top "${PROJECT_SOURCE_DIR}" --out "${interfaces}" "${table}"
        DEPENDS ${inputs} "${table}"
        COMMENT "Compiling the interfaces of _${name}")

    file(GLOB inputs CONFIGURE_DEPENDS *.i *.py "${PROJECT_SOURCE_DIR}/python/swig/*.i")
    file(MAKE_DIRECTORY "${PYTHON_MODULE_DIR}")
    add_custom_command(OUTPUT "${wrapper}" "${classes}"
        COMMAND "${SWIG_EXECUTABLE}" -c++ -python -Werror "-I${PROJECT_SOURCE_DIR}" "-I${GENERATED_DIR}"
            -outdir "${PYTHON_MODULE_DIR}" -o "${wrapper}" "${CMAKE_CURRENT_SOURCE_DIR}/${name}.i"
        DEPENDS ${inputs} "${interfaces}"
        COMMENT "Wrapping _${name}")

    file(GLOB sources CONFIGURE_DEPENDS *.cpp)
    add_library(_${name} MODULE "${wrapper}" ${sources})
    target_link_libraries(_${name} PRIVATE vorn_python ${ARG_USES})
    # A wrapper is long and has no hot path: unoptimised, it compiles in a fraction of the time.
    set_source_files_properties("${wrapper}" PROPERTIES COMPILE_OPTIONS "-O0;-Wno-unused-parameter")
    target_link_options(_${name} PRIVATE "-Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/python.exports")
    set_target_properties(_${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY "${PYTHON_MODULE_DIR}")
    if(ARG_NEEDS)
        add_dependencies(_${name} ${ARG_NEEDS})
    endif()
    if(NOT ARG_NO_INSTALL)
        _install_target(_${name} LIBRARY DESTINATION python)
        install(FILES "${classes}" DESTINATION python)
    endif()
endfunction()

# project_python_test(name scripts... [NEEDS modules it imports and programs it starts] [TIMEOUT s] [SERIAL])
# unittest scripts, each a test <name>.<script>, run by the Python that the modules are built for.
function(project_python_test name)
    cmake_parse_arguments(ARG SERIAL TIMEOUT NEEDS ${ARGN})
    _settle_timeout(120)
    add_custom_target(${name})
    if(ARG_NEEDS)
        add_dependencies(${name} ${ARG_NEEDS})
    endif()
    foreach(script IN LISTS ARG_UNPARSED_ARGUMENTS)
        cmake_path(GET script STEM stem)
        add_test(NAME ${name}.${stem} COMMAND Python3::Interpreter -B "${CMAKE_CURRENT_SOURCE_DIR}/${script}")
        set_tests_properties(${name}.${stem} PROPERTIES TIMEOUT ${ARG_TIMEOUT} RUN_SERIAL ${ARG_SERIAL})
        if(ARG_NEEDS)
            set_tests_properties(${name}.${stem} PROPERTIES ENVIRONMENT "${PYTHON_ENVIRONMENT}")
        endif()
    endforeach()
endfunction()

# Script of the install test (tests/install/CMakeLists.txt passes the variables): install
# into WORK_DIR/prefix, check what was installed, then build and run the consumers.
cmake_minimum_required(VERSION 3.25)

function(run)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${ARGN}
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
    endif()
    set(out "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# The libraries keep their SONAMEs, have link names, and the library finds the core
# layer beside it; the installed core exports only its four functions and the control
# interface of the test build is not installed.
set(libdir ${prefix}/${LIBDIR})
set(includedir ${prefix}/${INCLUDEDIR})
foreach(file ${libdir}/libkvochw7-8.2.so ${libdir}/libkvocore-8.2.so ${libdir}/libkvochw7.so
             ${libdir}/libkvocore.so ${includedir}/kvochw7.h ${includedir}/kvocore.h)
    if(NOT EXISTS ${file})
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()
if(EXISTS ${includedir}/kvocore_control.h OR EXISTS ${includedir}/core)
    message(FATAL_ERROR "the test control header was installed")
endif()
run(${READELF} -d ${libdir}/libkvochw7-8.2.so)
if(NOT out MATCHES "\\(SONAME\\)[^\n]*\\[libkvochw7-8\\.2\\.so\\]"
   OR NOT out MATCHES "\\(RUNPATH\\)[^\n]*\\[\\$ORIGIN\\]")
    message(FATAL_ERROR "SONAME or run path of the library:\n${out}")
endif()
run(${NM} -D --defined-only ${libdir}/libkvocore-8.2.so)
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*\n" names "${out}")
string(REPLACE "\n" "" names "${names}")
list(SORT names)
if(NOT names STREQUAL "kvoFree;kvoGetMaxCacheSizeB;kvoMalloc;ownGetFeature")
    message(FATAL_ERROR "installed core layer exports: ${names}")
endif()

# Consumers through pkg-config: the flags as a build script would take them, plus a run
# path to the prefix (the loader finds the core layer through the library's own).
set(ENV{PKG_CONFIG_PATH} ${libdir}/pkgconfig)
run(pkg-config --cflags --libs kvochw7)
separate_arguments(pc_flags UNIX_COMMAND "${out}")
separate_arguments(c_flags UNIX_COMMAND "${C_FLAGS}")
separate_arguments(cxx_flags UNIX_COMMAND "${CXX_FLAGS}")
separate_arguments(link_flags UNIX_COMMAND "${LINK_FLAGS}")
run(${C_COMPILER} ${c_flags} -std=c11 -Wall -Wextra -Werror ${CONSUMER_DIR}/consumer.c
    ${pc_flags} ${link_flags} -Wl,-rpath,${libdir} -o ${WORK_DIR}/pc_c)
run(${CXX_COMPILER} ${cxx_flags} -std=c++17 -Wall -Wextra -Werror ${CONSUMER_DIR}/consumer.cpp
    ${pc_flags} ${link_flags} -Wl,-rpath,${libdir} -o ${WORK_DIR}/pc_cxx)

# Consumers through find_package(kvochw7).
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/cmake -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${C_COMPILER}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} "-DCMAKE_C_FLAGS=${C_FLAGS}"
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake)

# The packages hold the same tree: the tarball always, the Debian package where
# dpkg-deb is there to build it.
set(generators TGZ)
find_program(DPKG_DEB dpkg-deb)
if(DPKG_DEB)
    list(APPEND generators DEB)
endif()
foreach(generator IN LISTS generators)
    run(cpack --config ${BUILD_DIR}/CPackConfig.cmake -G ${generator} -B ${WORK_DIR}/packages)
    if(generator STREQUAL "TGZ")
        file(GLOB package ${WORK_DIR}/packages/*.tar.gz)
        run(${CMAKE_COMMAND} -E tar tf ${package})
    else()
        file(GLOB package ${WORK_DIR}/packages/*.deb)
        run(${DPKG_DEB} -c ${package})
    endif()
    foreach(file libkvochw7-8.2.so libkvochw7.so libkvocore-8.2.so libkvocore.so
                 pkgconfig/kvochw7.pc cmake/kvochw7/kvochw7Config.cmake)
        if(NOT out MATCHES "/${LIBDIR}/${file}")
            message(FATAL_ERROR "${generator} package lacks ${file}:\n${out}")
        endif()
    endforeach()
    if(NOT out MATCHES "/include/kvochw7\\.h" OR out MATCHES "kvocore_control|testlib")
        message(FATAL_ERROR "${generator} package headers:\n${out}")
    endif()
endforeach()

# The installed programs find the library through their own run path. (kvofind loads it
# with dlopen, which the sanitizer runtime intercepts, so that a sanitizer build's dlopen
# no longer sees the program's run path.)
run(${prefix}/bin/kvo --version)
if(NOT C_FLAGS MATCHES "-fsanitize")
    run(${prefix}/bin/kvofind StatusOk ${includedir}/kvochw7.h)
endif()

foreach(program pc_c pc_cxx cmake/consumer_c cmake/consumer_cxx)
    run(${WORK_DIR}/${program})
    if(NOT out STREQUAL "ok\n")
        message(FATAL_ERROR "${program} printed: ${out}")
    endif()
endforeach()

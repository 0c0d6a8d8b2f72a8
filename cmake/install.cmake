# Install rules and packages: the two versioned libraries with their link names, the
# public headers, kvochw7.pc, the CMake package (find_package(kvochw7) gives
# kvochw7::kvochw7) and the CPack DEB and TGZ generators. Checked by tests/install/.
include(CMakePackageConfigHelpers)

set(KVO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/kvochw7)
set(KVO_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS kvochw7 kvocore EXPORT kvochw7Targets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS kvofind RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES include/kvochw7.h include/kvocore.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# Link names (-lkvochw7, -lkvocore): symbolic links made beside the build's libraries
# and installed as links.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/lib)  # not there yet in a fresh build folder
foreach(name kvochw7 kvocore)
    file(CREATE_LINK lib${name}-8.2.so ${CMAKE_BINARY_DIR}/lib/lib${name}.so SYMBOLIC)
    install(FILES ${CMAKE_BINARY_DIR}/lib/lib${name}.so DESTINATION ${CMAKE_INSTALL_LIBDIR})
endforeach()

# pkg-config file, relocatable: the prefix is found from the file's own folder.
file(RELATIVE_PATH KVO_PC_TO_PREFIX /root/${KVO_PKGCONFIG_DIR} /root)
string(REGEX REPLACE "/$" "" KVO_PC_TO_PREFIX "${KVO_PC_TO_PREFIX}")
configure_file(cmake/kvochw7.pc.in ${CMAKE_BINARY_DIR}/kvochw7.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/kvochw7.pc DESTINATION ${KVO_PKGCONFIG_DIR})

# CMake package.
install(EXPORT kvochw7Targets NAMESPACE kvochw7:: DESTINATION ${KVO_CMAKE_DIR})
configure_package_config_file(cmake/kvochw7Config.cmake.in
    ${CMAKE_BINARY_DIR}/kvochw7Config.cmake INSTALL_DESTINATION ${KVO_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/kvochw7ConfigVersion.cmake
    COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/kvochw7Config.cmake ${CMAKE_BINARY_DIR}/kvochw7ConfigVersion.cmake
    DESTINATION ${KVO_CMAKE_DIR})

# Packages: cpack -G DEB (installs under /usr) or cpack -G TGZ (a relocatable tree) in
# the build folder.
set(CPACK_PACKAGE_NAME kvochw7)
set(CPACK_PACKAGE_VENDOR "kvochw7 developers")
set(CPACK_PACKAGE_CONTACT "kvochw7 developers <kvochw7@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "String primitives and a regular-expression engine for x86-64 with AVX")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.17)")
# The SONAMEs carry no ".so.N" version, so no shlibs file; the trigger runs ldconfig.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
include(CPack)

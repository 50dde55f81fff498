# Installation as a system library:
#   lib/libjzarn.so -> libjzarn.so.1 -> libjzarn.so.1.0.0, the same for libtrelk
#   include/zarn/*.h                  the public C headers
#   share/java/zarn.jar               the Java classes of both libraries
#   lib/pkgconfig/zarn.pc             pkg-config file (relocatable)
#   lib/cmake/Zarn/ZarnConfig*.cmake  CMake package, imported target Zarn::jzarn
#   bin/zarn-info                     the report of the machine
# Our stand-in of the quantization runtime libtrelk_rt is not the runtime
# libtrelk is meant to call: it installs only with
# -DZARN_INSTALL_TRELK_RT_STANDIN=ON.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

option(ZARN_INSTALL_TRELK_RT_STANDIN
       "Also install our stand-in of the quantization runtime libtrelk_rt (for tests only)" OFF)

set(ZARN_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Zarn)

set_target_properties(jzarn trelk PROPERTIES
  VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
# libjzarn finds the OpenMP runtime we ship in lib/zarn (cmake/ZarnOpenMP.cmake),
# or keeps the folder of the compiler's runtime it was linked with; libtrelk
# finds a runtime installed beside it, then the system's.
set_target_properties(trelk PROPERTIES INSTALL_RPATH "$ORIGIN")
if(ZARN_OPENMP_SHIPPED)
  install(FILES ${ZARN_OPENMP_SHIPPED} DESTINATION ${CMAKE_INSTALL_LIBDIR}/zarn COMPONENT Runtime)
  set_target_properties(jzarn PROPERTIES INSTALL_RPATH "$ORIGIN/zarn")
  set_target_properties(zarn-info PROPERTIES
    INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR};$ORIGIN/../${CMAKE_INSTALL_LIBDIR}/zarn")
else()
  set_target_properties(jzarn PROPERTIES INSTALL_RPATH_USE_LINK_PATH ON)
  set_target_properties(zarn-info PROPERTIES
    INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}" INSTALL_RPATH_USE_LINK_PATH ON)
endif()
target_include_directories(jzarn INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

install(TARGETS jzarn EXPORT ZarnTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development COMPONENT Runtime)
install(TARGETS trelk
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development COMPONENT Runtime)
install(TARGETS zarn-info RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
if(ZARN_INSTALL_TRELK_RT_STANDIN)
  install(TARGETS trelk_rt LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Standin)
endif()

file(GLOB zarn_public_headers ${CMAKE_SOURCE_DIR}/include/*.h)
install(FILES ${zarn_public_headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zarn COMPONENT Development)

get_target_property(zarn_jar_file zarn_java JAR_FILE)
install(FILES ${zarn_jar_file} DESTINATION ${CMAKE_INSTALL_DATADIR}/java COMPONENT Runtime)

install(EXPORT ZarnTargets NAMESPACE Zarn:: FILE ZarnTargets.cmake
        DESTINATION ${ZARN_INSTALL_CMAKEDIR} COMPONENT Development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ZarnConfig.cmake.in
  ${CMAKE_BINARY_DIR}/install/ZarnConfig.cmake INSTALL_DESTINATION ${ZARN_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/install/ZarnConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/install/ZarnConfig.cmake ${CMAKE_BINARY_DIR}/install/ZarnConfigVersion.cmake
        DESTINATION ${ZARN_INSTALL_CMAKEDIR} COMPONENT Development)

# The pkg-config file finds its prefix from where it lies, so that
# `cmake --install --prefix P` needs no reconfiguration.
file(RELATIVE_PATH zarn_pc_to_prefix
     /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" zarn_pc_to_prefix "${zarn_pc_to_prefix}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/zarn.pc.in ${CMAKE_BINARY_DIR}/install/zarn.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/install/zarn.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)

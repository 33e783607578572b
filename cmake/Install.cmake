include(CMakePackageConfigHelpers)

# An installed libteshtemporalxmp finds libvelmorxmp in its own folder, wherever the prefix.
set_target_properties(teshtemporalxmp PROPERTIES INSTALL_RPATH "\$ORIGIN")

install(TARGETS velmorxmp EXPORT velmorxmpTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS teshtemporalxmp EXPORT teshtemporalxmpTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/teshtemporalxmp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/velmorxmp/include/velmorxmp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# One CMake package each: find_package(velmorxmp) for a host of the engine alone, and
# find_package(teshtemporalxmp), which finds the engine's package beside it.
foreach(pkg velmorxmp teshtemporalxmp)
  set(dir ${CMAKE_INSTALL_LIBDIR}/cmake/${pkg})
  install(EXPORT ${pkg}Targets FILE ${pkg}Targets.cmake NAMESPACE ${pkg}:: DESTINATION ${dir})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/${pkg}Config.cmake.in
    ${PROJECT_BINARY_DIR}/${pkg}Config.cmake INSTALL_DESTINATION ${dir})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/${pkg}ConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/${pkg}Config.cmake
    ${PROJECT_BINARY_DIR}/${pkg}ConfigVersion.cmake DESTINATION ${dir})
endforeach()

foreach(pc velmorxmp teshtemporalxmp)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()

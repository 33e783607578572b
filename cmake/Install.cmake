include(CMakePackageConfigHelpers)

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

install(EXPORT velmorxmpTargets
  FILE velmorxmpTargets.cmake
  NAMESPACE velmorxmp::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/teshtemporalxmp)
install(EXPORT teshtemporalxmpTargets
  FILE teshtemporalxmpTargets.cmake
  NAMESPACE teshtemporalxmp::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/teshtemporalxmp)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/teshtemporalxmpConfig.cmake.in
  ${PROJECT_BINARY_DIR}/teshtemporalxmpConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/teshtemporalxmp)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/teshtemporalxmpConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/teshtemporalxmpConfig.cmake
  ${PROJECT_BINARY_DIR}/teshtemporalxmpConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/teshtemporalxmp)

foreach(pc velmorxmp teshtemporalxmp)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()

# jm_library(<name> [LINK <libs>...])
#   A static library of every .cpp/.h in the calling folder. Sources are includable
#   from the top of the tree ("platform/foundation/Log.h").
function(jm_library name)
  cmake_parse_arguments(ARG "" "" "LINK" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINK})
endfunction()

# jm_test(<name> [LINK <libs>...] [ENVIRONMENT <k=v>...])
#   One GoogleTest binary of every .cpp in the calling folder, with the shared test main
#   (offscreen QApplication, private XDG folders). Each test case runs as its own ctest test.
function(jm_test name)
  cmake_parse_arguments(ARG "" "" "LINK;ENVIRONMENT" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE jm_testmain ${ARG_LINK})
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${ARG_ENVIRONMENT}" TIMEOUT 300)
endfunction()

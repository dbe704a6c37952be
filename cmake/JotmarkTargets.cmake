# jm_library(<name> [LINK <libs>...])
#   A static library of every .cpp/.h in the calling folder but main.cpp (an executable's
#   entry point). Sources are includable from the top of the tree ("platform/foundation/Log.h").
function(jm_library name)
  cmake_parse_arguments(ARG "" "" "LINK" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(NOT sources MATCHES "\\.cpp")
    return() # a folder that holds no code yet
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINK})
endfunction()

# jm_test(<name> [LINK <libs>...] [ENVIRONMENT <k=v>...] [RESOURCE_LOCK <resource>])
#   One GoogleTest binary of every .cpp in the calling folder, with the shared test main
#   (offscreen QApplication, private XDG folders). Each test case runs as its own ctest test;
#   test cases holding the same RESOURCE_LOCK (a shared X display) never run at once.
function(jm_test name)
  cmake_parse_arguments(ARG "" "RESOURCE_LOCK" "LINK;ENVIRONMENT" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT sources)
    return() # no tests yet
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE jm_testmain ${ARG_LINK})
  if(ARG_RESOURCE_LOCK)
    set(lock RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 120
    NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${ARG_ENVIRONMENT}" TIMEOUT 300 ${lock})
endfunction()

# jm_bench(<name> SOURCES <files>... [LINK <libs>...])
#   A benchmark program (not a test) in <build>/bin.
function(jm_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LINK})
endfunction()

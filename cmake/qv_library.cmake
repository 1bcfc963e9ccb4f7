# One library per source folder: every .cpp of the folder and of its windows/
# and detail/ subfolders; OWN_WINDOWS leaves windows/ to a target of its own
# (a layer above the folder's). A folder with no sources yet is an interface
# library, so that the targets and their links exist from the start. ROOT is
# the folder its includes are rooted at (default: source/).
function(qv_library name dir)
  cmake_parse_arguments(ARG "OWN_WINDOWS" "ROOT" "LINKS" ${ARGN})
  if(NOT ARG_ROOT)
    set(ARG_ROOT ${PROJECT_SOURCE_DIR}/source)
  endif()
  set(patterns ${dir}/*.cpp ${dir}/detail/*.cpp)
  if(NOT ARG_OWN_WINDOWS)
    list(APPEND patterns ${dir}/windows/*.cpp)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${ARG_ROOT})
    target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${ARG_ROOT})
    target_link_libraries(${name} INTERFACE ${ARG_LINKS})
  endif()
endfunction()

# One test program per test folder, each test registered with CTest;
# OWN_WINDOWS leaves windows/ to a test program of its own, as for the
# libraries; LABELS gives every test of the program a CTest label.
function(qv_test_folder name dir)
  cmake_parse_arguments(ARG "OWN_WINDOWS" "LABELS" "LINKS" ${ARGN})
  set(patterns ${dir}/*.cpp ${dir}/detail/*.cpp)
  if(NOT ARG_OWN_WINDOWS)
    list(APPEND patterns ${dir}/windows/*.cpp)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} qv_test_support GTest::gmock GTest::gtest)
  if(ARG_LABELS)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 LABELS ${ARG_LABELS})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
  endif()
endfunction()

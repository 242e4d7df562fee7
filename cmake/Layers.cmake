# Layers and test suites pick up their sources by globbing, so adding a file needs no
# edit here.

set(TP_TOP_LAYER "")

# tp_layer(NAME DIR DEPS...): a static library of every .cpp under DIR, skipped while DIR
# holds none; a DEPS layer not built (no sources yet) is replaced by the last layer built.
function(tp_layer name dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  foreach(dep IN LISTS ARGN)
    if(TARGET ${dep} OR dep MATCHES "::")
      target_link_libraries(${name} PUBLIC ${dep})
    elseif(TP_TOP_LAYER)
      # A layer with no sources yet: stand on the last layer that has some.
      target_link_libraries(${name} PUBLIC ${TP_TOP_LAYER})
    endif()
  endforeach()
  set(TP_TOP_LAYER ${name} PARENT_SCOPE)
endfunction()

# tp_test_suite(DIR LIBS...): one GoogleTest binary of every .cpp under tests/DIR.
function(tp_test_suite dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${dir}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/fuzz/")
  if(NOT sources)
    return()
  endif()
  set(libs "")
  foreach(lib IN LISTS ARGN)
    if(TARGET ${lib})
      list(APPEND libs ${lib})
    endif()
  endforeach()
  if(NOT libs)
    return()
  endif()
  string(REPLACE "/" "_" target "tests_${dir}")
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${libs} tp_testing GTest::gmock GTest::gtest_main)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${target} PRIVATE TP_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                             TP_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # TP_TEST_PROPERTIES_<target>: more properties of every test of it (a fixture it needs).
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 ${TP_TEST_PROPERTIES_${target}})
endfunction()

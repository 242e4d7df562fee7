# Every parameterised test shows its parameter readably: a parameter without a printer
# lists as its bytes ("16-byte object <00-04 ...>"), which ctest then puts in the test's
# name, where it means nothing and can change from build to build. Run as
#   cmake -DBINARIES="a;b" -P ReadableParameters.cmake
set(bad "")
foreach(binary IN LISTS BINARIES)
  execute_process(COMMAND "${binary}" --gtest_list_tests RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${binary} --gtest_list_tests failed: ${err}")
  endif()
  string(REPLACE "\n" ";" lines "${out}")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ ].*)\\.")
      set(suite "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^  ([^ ]+) +# GetParam\\(\\) = [0-9]+-byte object")
      list(APPEND bad "${suite}.${CMAKE_MATCH_1}")
    endif()
  endforeach()
endforeach()
if(bad)
  list(JOIN bad "\n  " text)
  message(FATAL_ERROR "parameters shown as bytes (give the parameter type a PrintTo):\n  ${text}")
endif()

# Run at every build (cmake -P): writes the version source, touching it only when the
# version or the checkout's commit changed. Inputs: TP_VERSION, TP_SOURCE, TP_OUTPUT.
set(commit "")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS "${TP_SOURCE}/.git")
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${TP_SOURCE}" describe --always --dirty --abbrev=12 --exclude=*
                  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
set(text "// Generated at build time.\n#include \"runtime/core/Version.h\"\n\nnamespace rt {\n\n"
         "const char* versionNumber() { return \"${TP_VERSION}\"; }\n"
         "const char* versionCommit() { return \"${commit}\"; }\n\n}  // namespace rt\n")
set(old "")
if(EXISTS "${TP_OUTPUT}")
  file(READ "${TP_OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${TP_OUTPUT}" "${text}")
endif()

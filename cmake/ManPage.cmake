# cmake -P: a manual page made from a program's --help (and each subcommand's).
# Inputs: PROGRAM (the built executable), NAME, SUMMARY, VERSION, OUTPUT, SUBCOMMANDS (;-list),
# BUILD (the build folder).
function(help_of out)
  # The defaults shown are the builder's folders: run it in a neutral home and say "~".
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=XDG_DATA_HOME --unset=XDG_CONFIG_HOME
                          --unset=XDG_STATE_HOME --unset=XDG_CACHE_HOME HOME=/nonexistent-home
                          ${PROGRAM} ${ARGN} --help
                  OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${ARGN} --help failed")
  endif()
  string(REPLACE "/nonexistent-home" "~" text "${text}")
  string(REPLACE "${BUILD}/share/towerpals" "PREFIX/share/towerpals" text "${text}")
  # roff: backslashes doubled, and no line may start with a control character.
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

string(TOUPPER "${NAME}" upper)
help_of(main)
string(CONCAT page ".TH ${upper} 1 \"\" \"${NAME} ${VERSION}\" \"User Commands\"\n"
       ".SH NAME\n${NAME} \\- ${SUMMARY}\n.SH OPTIONS\n.nf\n${main}.fi\n")
foreach(sub IN LISTS SUBCOMMANDS)
  help_of(text ${sub})
  string(APPEND page ".SH COMMAND ${sub}\n.nf\n${text}.fi\n")
endforeach()
file(WRITE "${OUTPUT}" "${page}")

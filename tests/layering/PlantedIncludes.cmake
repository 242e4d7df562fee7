# The layering check itself: a copy of the source tree passes as it is, and fails, naming
# each line, once includes against the order are planted in it. Run as
#   cmake -DSOURCE_DIR=<src> -DCHECK=<Layering.cmake> -DWORK_DIR=<scratch> -P PlantedIncludes.cmake

file(REMOVE_RECURSE "${WORK_DIR}")
file(COPY "${SOURCE_DIR}/" DESTINATION "${WORK_DIR}/src")
set(tree "${WORK_DIR}/src")

function(run_check out_rc out_text)
  execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${tree} -P "${CHECK}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${out_rc} ${rc} PARENT_SCOPE)
  set(${out_text} "${out}${err}" PARENT_SCOPE)
endfunction()

run_check(rc text)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the unchanged tree should pass:\n${text}")
endif()

# One upward include per kind of rule: between runtime modules, between layers, between
# two runtime modules of one rank, to a runtime module outside the order, to the program's
# own files (src/*.h), one downward include of the shell's insides from the game, and the
# game's and the shell's insides from the automatic player.
set(plants
  "runtime/events/Event.h|runtime/display/DisplayObject.h|runtime module events must not depend on display"
  "runtime/core/Trace.h|runtime/app/Application.h|runtime module core must not depend on app"
  "frameworks/core/Dispatcher.h|platform/data/UserData.h|from the higher layer platform"
  "runtime/sound/Sound.h|runtime/net/Json.h|runtime module sound must not depend on net"
  "runtime/display/Stage.h|runtime/widgets/Button.h|not in the module order"
  "game/data/LevelDataManager.cpp|Main.h|the program's own files"
  "game/gameplay/CageManager.cpp|platform/scenes/SceneManager.h|only through platform/GameServices.h"
  "AutoPlayer.cpp|game/gameplay/CageManager.h|the automatic player sees and acts only through the views"
  "AutoPlayer.h|platform/popup/PopupManager.h|the automatic player sees and acts only through the views")
foreach(plant IN LISTS plants)
  string(REPLACE "|" ";" p "${plant}")
  list(GET p 0 file)
  list(GET p 1 target)
  if(NOT EXISTS "${tree}/${file}")
    message(FATAL_ERROR "no ${file} to plant an include in")
  endif()
  file(APPEND "${tree}/${file}" "\n#include \"${target}\"\n")
endforeach()

run_check(rc text)
if(rc EQUAL 0)
  message(FATAL_ERROR "planted upward includes passed the check:\n${text}")
endif()
foreach(plant IN LISTS plants)
  string(REPLACE "|" ";" p "${plant}")
  list(GET p 0 file)
  list(GET p 1 target)
  list(GET p 2 why)
  string(FIND "${text}" "${file}: includes \"${target}\"" at)
  string(FIND "${text}" "${why}" whyAt)
  if(at EQUAL -1 OR whyAt EQUAL -1)
    message(FATAL_ERROR "the check did not name ${file} -> ${target} (${why}):\n${text}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
message(STATUS "planted includes: each one found")

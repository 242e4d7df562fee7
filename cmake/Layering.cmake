# Checks that every #include "..." under SOURCE_DIR (a src/ folder) points down, never up:
#   runtime <- frameworks <- platform <- game <- the program's own files (src/*.cpp),
# and inside the runtime:
#   core <- geom <- events <- display <- render <- text <- net, sound, storage <- assets <- app
# (modules of one rank do not include each other), and the game reaches the shell through one
# header, platform/GameServices.h; the automatic player (src/AutoPlayer.*) sees and acts only
# through the shell's and the level's views and a few runtime headers. Run as
#   cmake -DSOURCE_DIR=<src> -P Layering.cmake
# and fails, listing each offending line, when an include goes against the order.

if(NOT SOURCE_DIR OR NOT IS_DIRECTORY "${SOURCE_DIR}")
  message(FATAL_ERROR "layering: SOURCE_DIR '${SOURCE_DIR}' is no folder")
endif()

set(layer_rank_runtime 0)
set(layer_rank_frameworks 1)
set(layer_rank_platform 2)
set(layer_rank_game 3)
set(top_rank 4)

set(module_rank_core 0)
set(module_rank_geom 1)
set(module_rank_events 2)
set(module_rank_display 3)
set(module_rank_render 4)
set(module_rank_text 5)
set(module_rank_net 6)
set(module_rank_sound 6)
set(module_rank_storage 6)
set(module_rank_assets 7)
set(module_rank_app 8)

# A program that plays as a child would: what it may include besides its own header.
set(autoplayer_includes
    game/LevelView.h platform/ShellView.h platform/GameServices.h runtime/app/Application.h runtime/core/Clock.h
    runtime/core/Function.h runtime/core/Trace.h runtime/geom/Rectangle.h runtime/net/HttpClient.h)

file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.hpp" "${SOURCE_DIR}/*.cpp")
list(SORT files)
set(problems "")
set(count 0)

foreach(file IN LISTS files)
  # Where the file sits: its layer (or the top) and, in the runtime, its module.
  string(REPLACE "/" ";" parts "${file}")
  list(LENGTH parts depth)
  if(depth EQUAL 1)
    set(from_rank ${top_rank})
    set(from_layer "")
  else()
    list(GET parts 0 from_layer)
    if(NOT DEFINED layer_rank_${from_layer})
      string(APPEND problems "\n  ${file}: '${from_layer}' is no layer (runtime, frameworks, platform, game)")
      continue()
    endif()
    set(from_rank ${layer_rank_${from_layer}})
  endif()
  set(from_module "")
  if(from_layer STREQUAL "runtime")
    if(depth LESS 3)
      string(APPEND problems "\n  ${file}: runtime files belong to a module folder")
      continue()
    endif()
    list(GET parts 1 from_module)
    if(NOT DEFINED module_rank_${from_module})
      string(APPEND problems "\n  ${file}: runtime module '${from_module}' is not in the module order")
      continue()
    endif()
  endif()

  file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    math(EXPR count "${count} + 1")
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" target "${line}")
    string(REPLACE "/" ";" tparts "${target}")
    list(LENGTH tparts tdepth)
    list(GET tparts 0 to_layer)
    if(tdepth EQUAL 1 AND EXISTS "${SOURCE_DIR}/${target}")
      # One of the program's own files (src/*.h), the top of the order.
      if(NOT from_rank EQUAL top_rank)
        string(APPEND problems "\n  ${file}: includes \"${target}\" from the higher layer of the program's own files")
      endif()
      continue()
    endif()
    if(tdepth LESS 2 OR NOT DEFINED layer_rank_${to_layer})
      string(APPEND problems "\n  ${file}: \"${target}\" is not named from src/ by its layer")
      continue()
    endif()
    if(layer_rank_${to_layer} GREATER from_rank)
      string(APPEND problems "\n  ${file}: includes \"${target}\" from the higher layer ${to_layer}")
      continue()
    endif()
    list(FIND autoplayer_includes "${target}" allowed)
    if(file MATCHES "^AutoPlayer\\.(h|cpp)$" AND allowed EQUAL -1)
      string(APPEND problems
             "\n  ${file}: includes \"${target}\": the automatic player sees and acts only through the views")
      continue()
    endif()
    if(from_layer STREQUAL "game" AND to_layer STREQUAL "platform" AND NOT target STREQUAL "platform/GameServices.h")
      string(APPEND problems
             "\n  ${file}: includes \"${target}\": the game reaches the shell only through platform/GameServices.h")
      continue()
    endif()
    if(to_layer STREQUAL "runtime" AND from_layer STREQUAL "runtime")
      list(GET tparts 1 to_module)
      if(NOT DEFINED module_rank_${to_module})
        string(APPEND problems "\n  ${file}: includes \"${target}\" from '${to_module}', not in the module order")
      elseif(NOT to_module STREQUAL from_module AND
             NOT module_rank_${to_module} LESS module_rank_${from_module})
        string(APPEND problems
               "\n  ${file}: includes \"${target}\": runtime module ${from_module} must not depend on ${to_module}")
      endif()
    endif()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "layering: includes against the layer order:${problems}")
endif()
message(STATUS "layering: ${count} includes in ${SOURCE_DIR} follow the layer order")

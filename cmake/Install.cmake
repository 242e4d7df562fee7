# The installation: PREFIX/bin/towerpals and towerpals-service, the assets under
# PREFIX/share/towerpals/ (found from the executable's own folder, so the tree may move), a
# desktop entry, AppStream metadata, an icon drawn from the guide character and manual pages
# made from --help.
set(TP_APP_ID org.towerpals.towerpals)
set(TP_GENERATED ${CMAKE_BINARY_DIR}/generated)

if(TARGET towerpals)
  install(TARGETS towerpals RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET towerpals-service)
  install(TARGETS towerpals-service RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The system service's unit, naming the program where this installation puts it.
  install(CODE "set(TP_SERVICE_PATH \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/towerpals-service\")
    configure_file(\"${CMAKE_SOURCE_DIR}/packaging/towerpals-service.service.in\"
                   \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/system/towerpals-service.service\" @ONLY)
    message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/system/towerpals-service.service\")")
endif()
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/towerpals/assets)

install(FILES ${CMAKE_SOURCE_DIR}/packaging/${TP_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
string(TIMESTAMP TP_RELEASE_DATE "%Y-%m-%d" UTC)
configure_file(${CMAKE_SOURCE_DIR}/packaging/${TP_APP_ID}.metainfo.xml.in ${TP_GENERATED}/${TP_APP_ID}.metainfo.xml @ONLY)
install(FILES ${TP_GENERATED}/${TP_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The icon is drawn at build time from whatever the guide character's clip is then.
add_executable(tp-icon ${CMAKE_SOURCE_DIR}/tools/icon/main.cpp)
target_link_libraries(tp-icon PRIVATE runtime)
set(TP_ICON_CLIP ${CMAKE_SOURCE_DIR}/assets/clips/BrigoClip.svg)
set(TP_ICON_OUTPUTS "")
foreach(size IN ITEMS 64 128 256)
  set(png ${TP_GENERATED}/icons/${size}/${TP_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TP_GENERATED}/icons/${size}
    COMMAND tp-icon ${TP_ICON_CLIP} ${size} ${png}
    DEPENDS tp-icon ${TP_ICON_CLIP} VERBATIM)
  list(APPEND TP_ICON_OUTPUTS ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(tp_icons ALL DEPENDS ${TP_ICON_OUTPUTS})

# Manual pages from the programs' own --help.
function(tp_man_page target summary)
  set(page ${TP_GENERATED}/man/${target}.1)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TP_GENERATED}/man
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> -DNAME=${target} "-DSUMMARY=${summary}"
            -DVERSION=${PROJECT_VERSION} "-DSUBCOMMANDS=${ARGN}" -DOUTPUT=${page} -DBUILD=${CMAKE_BINARY_DIR}
            -P ${CMAKE_SOURCE_DIR}/cmake/ManPage.cmake
    DEPENDS ${target} ${CMAKE_SOURCE_DIR}/cmake/ManPage.cmake VERBATIM)
  add_custom_target(tp_man_${target} ALL DEPENDS ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
if(TARGET towerpals)
  tp_man_page(towerpals "a listening game for children, played with headphones")
endif()
if(TARGET towerpals-service)
  tp_man_page(towerpals-service "the training service: players, training logs, reports"
              serve add-player list-players report add-specialist reset-specialist)
endif()

# Installs into a temporary prefix and runs the installed game from elsewhere.
if(TARGET towerpals AND TARGET towerpals-service)
  add_test(NAME install.relocatable
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/install-test.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
  set_tests_properties(install.relocatable PROPERTIES TIMEOUT 300)
endif()

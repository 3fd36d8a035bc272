# cmake --install: the programs, their private libraries and every file they
# read beside themselves go into one folder, ${OXT_INSTALL_DIR} under the prefix,
# laid out as build/bin is; bin holds links to the programs. The desktop
# entries, icons and metainfo go where the desktop looks for them.

set(OXT_PROGRAM_DIR ${OXT_INSTALL_DIR})

set(OXT_SHIPPED_PROGRAMS OXTService OXTServerController OXTManager)
set(OXT_SHIPPED_LIBRARIES OXTCore OXTClient OXTManagerAdmin OXTManagerState OXTManagerWidgets OXTManagerVideo)
# These and what they link keep the build type's flags (OxtCompile.cmake).
set(OXT_SHIPPED_TARGETS ${OXT_SHIPPED_PROGRAMS} ${OXT_SHIPPED_LIBRARIES})
install(TARGETS ${OXT_SHIPPED_PROGRAMS} RUNTIME DESTINATION ${OXT_PROGRAM_DIR})
install(TARGETS ${OXT_SHIPPED_LIBRARIES} LIBRARY DESTINATION ${OXT_PROGRAM_DIR})

# Translations/, made by the build beside the programs.
install(DIRECTORY ${OXT_OUTPUT_DIR}/Translations DESTINATION ${OXT_PROGRAM_DIR} FILES_MATCHING PATTERN "*.qm")
# Every file the programs read beside themselves that the build lays out there
# (the web map page, the channel dictionary, the help manual); a generated one
# is there only once its target was built.
get_property(oxt_side_files GLOBAL PROPERTY OXT_SIDE_FILES)
foreach(entry ${oxt_side_files})
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 1 path)
    get_filename_component(folder "${path}" DIRECTORY)
    install(FILES ${OXT_OUTPUT_DIR}/${path} DESTINATION ${OXT_PROGRAM_DIR}/${folder} OPTIONAL)
endforeach()
# The channels' colours, when a site has put them beside the programs.
install(DIRECTORY ${OXT_OUTPUT_DIR}/ChannelsColors DESTINATION ${OXT_PROGRAM_DIR} OPTIONAL)

foreach(program ${OXT_SHIPPED_PROGRAMS})
    install(CODE "
        set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${program}\")
        file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
        file(REMOVE \"\${link}\")
        file(RELATIVE_PATH target \"\${CMAKE_INSTALL_PREFIX}/bin\" \"\${CMAKE_INSTALL_PREFIX}/${OXT_PROGRAM_DIR}/${program}\")
        message(STATUS \"Installing: \${link} -> \${target}\")
        file(CREATE_LINK \"\${target}\" \"\${link}\" SYMBOLIC)")
endforeach()

if(OXT_INSTALL_SYSTEMD_UNIT)
    install(FILES ${OXT_SERVICE_UNIT_FILE} DESTINATION ${OXT_SYSTEMD_UNIT_INSTALL_DIR})
endif()

# The manager in the desktop's menu, the tray controller in its autostart (as
# tray programs are), their icons in the icon theme from the programs' own
# pictures, and the manager's metainfo for software centres.
set(OXT_DESKTOP_DIR ${CMAKE_SOURCE_DIR}/resources/desktop)
install(FILES ${OXT_DESKTOP_DIR}/ru.oxt.manager.desktop DESTINATION share/applications)
install(FILES ${OXT_DESKTOP_DIR}/ru.oxt.manager.metainfo.xml DESTINATION share/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/manager/state/images/foreman.png
    DESTINATION share/icons/hicolor/256x256/apps RENAME oxt-manager.png)
install(FILES ${CMAKE_SOURCE_DIR}/controller/Images/hepmet_ok.png
    DESTINATION share/icons/hicolor/32x32/apps RENAME oxt-servercontroller.png)
# The autostart folder is the system's configuration, under /etc whatever the prefix.
set(OXT_AUTOSTART_DIR /etc/xdg/autostart CACHE PATH "Where the tray controller's autostart entry goes")
install(FILES ${OXT_DESKTOP_DIR}/oxt-servercontroller.desktop DESTINATION ${OXT_AUTOSTART_DIR})

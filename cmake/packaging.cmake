# The program's icon, made from its one SVG source; on Windows the icon,
# version and manifest resources of Quillory.exe; on Linux the installed
# files and the Debian package (make package, or the package target).

# The desktop's name for the program: the desktop entry's and the AppStream
# file's name, and the installed icons' name.
set(QUILLORY_APP_ID "org.quillory.Quillory")
set(QUILLORY_HOMEPAGE "https://quillory.org/")
set(QUILLORY_RELEASE_DATE "2026-12-12")
# The program's maker, as its main window names it; the version resource and
# the package's copyright file say who holds its copyright.
set(QUILLORY_COMPANY "Tesvorin")
string(SUBSTRING ${QUILLORY_RELEASE_DATE} 0 4 QUILLORY_COPYRIGHT_YEAR)
set(QUILLORY_COPYRIGHT "Copyright (C) ${QUILLORY_COPYRIGHT_YEAR} ${QUILLORY_COMPANY}")
# The windows' class (WM_CLASS) is the desktop's name for the program.
set(QUILLORY_WINDOW_CLASS ${QUILLORY_APP_ID})

set(QUILLORY_ICON_SVG ${PROJECT_SOURCE_DIR}/packaging/quillory.svg)
set(QUILLORY_ICON_FOLDER ${CMAKE_BINARY_DIR}/icons)
find_program(QUILLORY_RSVG_CONVERT rsvg-convert REQUIRED)

# quillory-<size>.png, drawn from the SVG at that size.
function(quillory_icon_png size out)
  set(png ${QUILLORY_ICON_FOLDER}/quillory-${size}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QUILLORY_ICON_FOLDER}
    COMMAND ${QUILLORY_RSVG_CONVERT} --width=${size} --height=${size} --keep-aspect-ratio
            --output=${png} ${QUILLORY_ICON_SVG}
    DEPENDS ${QUILLORY_ICON_SVG}
    COMMENT "Drawing the ${size} px icon"
    VERBATIM)
  set(${out} ${png} PARENT_SCOPE)
endfunction()

if(WIN32)
  find_program(QUILLORY_ICOTOOL icotool REQUIRED)
  set(pngs)
  # Every size Windows asks for, at 100 to 400 per cent, in title bars, the
  # taskbar and Explorer's views.
  foreach(size 16 20 24 32 40 48 64)
    quillory_icon_png(${size} png)
    list(APPEND pngs ${png})
  endforeach()
  quillory_icon_png(256 png256)
  # The 256 px image stays PNG-compressed inside the .ico, as Windows expects.
  set(QUILLORY_ICO ${QUILLORY_ICON_FOLDER}/quillory.ico)
  add_custom_command(OUTPUT ${QUILLORY_ICO}
    COMMAND ${QUILLORY_ICOTOOL} --create --output=${QUILLORY_ICO} ${pngs} --raw=${png256}
    DEPENDS ${pngs} ${png256}
    COMMENT "Making quillory.ico"
    VERBATIM)

  # The resource script takes the version, and the made icon and manifest,
  # from a header that the build writes.
  set(resources ${CMAKE_BINARY_DIR}/resources)
  set(QUILLORY_VERSION_FOUR "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
  configure_file(${PROJECT_SOURCE_DIR}/app/toolkit/win32/quillory.manifest
                 ${resources}/quillory.manifest @ONLY)
  file(CONFIGURE OUTPUT ${resources}/quillory_resources.h CONTENT
"#define QUILLORY_VERSION_NUMBERS ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0
#define QUILLORY_VERSION_TEXT \"${QUILLORY_VERSION_FOUR}\"
#define QUILLORY_COMPANY \"${QUILLORY_COMPANY}\"
#define QUILLORY_COPYRIGHT \"${QUILLORY_COPYRIGHT}\"
#define QUILLORY_ICON \"${QUILLORY_ICO}\"
#define QUILLORY_MANIFEST \"${resources}/quillory.manifest\"
")
  set(rc ${PROJECT_SOURCE_DIR}/app/toolkit/win32/quillory.rc)
  set_property(SOURCE ${rc} APPEND PROPERTY INCLUDE_DIRECTORIES ${resources})
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS
    ${QUILLORY_ICO} ${resources}/quillory.manifest ${resources}/quillory_resources.h)
  # Listed so that the icon is made before the resources are compiled.
  target_sources(quillory_win32 PRIVATE ${QUILLORY_ICO})

  # Quillory.exe ships without its debug information, which is most of its
  # size; that lies in Quillory.exe.debug beside it, which the executable
  # names so that a debugger finds it.
  add_custom_command(TARGET Quillory POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug Quillory.exe Quillory.exe.debug
    COMMAND ${CMAKE_STRIP} --strip-all Quillory.exe
    COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=Quillory.exe.debug Quillory.exe
    WORKING_DIRECTORY $<TARGET_FILE_DIR:Quillory>
    COMMENT "Moving Quillory.exe's debug information to Quillory.exe.debug"
    VERBATIM)
  return()
endif()

quillory_icon_png(48 png48)
quillory_icon_png(256 png256)
add_custom_target(icons ALL DEPENDS ${png48} ${png256})

# The windows' icon, built into the program so that a copy run from the
# build folder shows it too: quillory_icons.h holds its images.
set(window_pngs)
foreach(size 16 32 48 64 128)
  quillory_icon_png(${size} png)
  list(APPEND window_pngs ${png})
endforeach()
set(icons_header ${QUILLORY_ICON_FOLDER}/quillory_icons.h)
add_custom_command(OUTPUT ${icons_header}
  COMMAND ${CMAKE_COMMAND} "-DINPUTS=${window_pngs}" -DOUTPUT=${icons_header}
          -P ${PROJECT_SOURCE_DIR}/cmake/embed_icons.cmake
  DEPENDS ${window_pngs} ${PROJECT_SOURCE_DIR}/cmake/embed_icons.cmake
  COMMENT "Building the windows' icon into the program"
  VERBATIM)
target_sources(quillory_gtk PRIVATE ${icons_header})
target_include_directories(quillory_gtk PRIVATE ${QUILLORY_ICON_FOLDER})
# The desktop's name for the program names its windows too.
target_compile_definitions(quillory PRIVATE QUILLORY_APP_ID="${QUILLORY_APP_ID}")

if(QUILLORY_SANITIZE)
  return()
endif()

include(GNUInstallDirs)
set(packaging ${CMAKE_BINARY_DIR}/packaging)
configure_file(${PROJECT_SOURCE_DIR}/packaging/quillory.desktop.in
               ${packaging}/${QUILLORY_APP_ID}.desktop @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/quillory.metainfo.xml.in
               ${packaging}/${QUILLORY_APP_ID}.metainfo.xml @ONLY)

set(CPACK_PACKAGE_CONTACT "Quillory maintainers <maintainers@quillory.org>")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${packaging}/copyright @ONLY)

# The changelog and the manual page go in compressed as Debian keeps them:
# gzip -9, without the name and time stamp that would make each build's
# package differ.
find_program(QUILLORY_GZIP gzip REQUIRED)
execute_process(COMMAND date --utc --rfc-email --date=${QUILLORY_RELEASE_DATE}
                OUTPUT_VARIABLE QUILLORY_RELEASE_DATE_RFC2822
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
foreach(page changelog quillory.1)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/${page}.in ${packaging}/${page} @ONLY)
  execute_process(COMMAND ${QUILLORY_GZIP} -9n --stdout ${packaging}/${page}
                  OUTPUT_FILE ${packaging}/${page}.gz COMMAND_ERROR_IS_FATAL ANY)
endforeach()

install(TARGETS quillory RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (the package's) also drops the compiler's notes, as
# Debian's own packages do: the start files bring them in whatever the
# flags.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quillory\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()")
install(FILES ${packaging}/copyright ${packaging}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${packaging}/quillory.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${packaging}/${QUILLORY_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${packaging}/${QUILLORY_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
set(hicolor ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${QUILLORY_ICON_SVG} DESTINATION ${hicolor}/scalable/apps
        RENAME ${QUILLORY_APP_ID}.svg)
install(FILES ${png48} DESTINATION ${hicolor}/48x48/apps RENAME ${QUILLORY_APP_ID}.png)
install(FILES ${png256} DESTINATION ${hicolor}/256x256/apps RENAME ${QUILLORY_APP_ID}.png)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillory)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quillory")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "catalogue of projects: a name, a description and a path each")
# Lines of at most 80 characters, as terminals show them.
set(CPACK_PACKAGE_DESCRIPTION [[
Quillory keeps a catalogue of your projects in one INI file and shows it in
a few small windows, in Simplified Chinese: the list of names, each
project's description and path, and windows to add, modify and delete
projects. Every change replaces the file atomically under a lock.
Installed, it keeps the catalogue in ~/.local/share/quillory.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QUILLORY_HOMEPAGE})
# The libraries' packages, as dpkg-shlibdeps finds them from the executable.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-zenhei")
include(CPack)

# Where the package lands: build/linux/quillory_<version>_<arch>.deb.
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE QUILLORY_DEB_ARCH
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(QUILLORY_DEB ${CMAKE_BINARY_DIR}/quillory_${PROJECT_VERSION}_${QUILLORY_DEB_ARCH}.deb)

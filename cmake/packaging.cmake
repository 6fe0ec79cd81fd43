# The program's icon, made from its one SVG source; on Windows the icon,
# version and manifest resources of Quillory.exe; on Linux the installed
# files and the Debian package (make package, or the package target).

# The desktop's name for the program: the desktop entry's and the AppStream
# file's name, and the installed icons' name.
set(QUILLORY_APP_ID "org.quillory.Quillory")
set(QUILLORY_HOMEPAGE "https://quillory.org/")
set(QUILLORY_RELEASE_DATE "2026-12-12")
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
  foreach(size 16 24 32 48)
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
#define QUILLORY_ICON \"${QUILLORY_ICO}\"
#define QUILLORY_MANIFEST \"${resources}/quillory.manifest\"
")
  set(rc ${PROJECT_SOURCE_DIR}/app/toolkit/win32/quillory.rc)
  set_property(SOURCE ${rc} APPEND PROPERTY INCLUDE_DIRECTORIES ${resources})
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS
    ${QUILLORY_ICO} ${resources}/quillory.manifest ${resources}/quillory_resources.h)
  # Listed so that the icon is made before the resources are compiled.
  target_sources(Quillory PRIVATE ${QUILLORY_ICO})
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
target_sources(quillory PRIVATE ${icons_header})
target_include_directories(quillory PRIVATE ${QUILLORY_ICON_FOLDER})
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

install(TARGETS quillory RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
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
set(CPACK_PACKAGE_CONTACT "Quillory maintainers <maintainers@quillory.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "catalogue of projects: a name, a description and a path each")
set(CPACK_PACKAGE_DESCRIPTION
    "Quillory keeps a catalogue of your projects in one INI file and shows it in a few small windows, in Simplified Chinese: the list of names, each project's description and path, and windows to add, modify and delete projects. Every change replaces the file atomically under a lock. Installed, it keeps the catalogue in ~/.local/share/quillory.")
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

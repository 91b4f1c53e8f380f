# Installs the build into DEST with the prefix /usr and checks the result.
file(REMOVE_RECURSE ${DEST})
set(ENV{DESTDIR} ${DEST})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /usr RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${err}")
endif()
set(root ${DEST}/usr)
foreach(f bin/quillmark
          share/applications/org.example.quillmark.desktop
          share/metainfo/org.example.quillmark.metainfo.xml
          share/icons/hicolor/scalable/apps/quillmark.svg
          share/icons/hicolor/16x16/apps/quillmark.png
          share/icons/hicolor/48x48/apps/quillmark.png
          share/icons/hicolor/256x256/apps/quillmark.png
          share/doc/quillmark/copyright)
  if(NOT EXISTS ${root}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
file(READ ${root}/share/applications/org.example.quillmark.desktop desktop)
if(NOT desktop MATCHES "MimeType=[^\n]*x-scheme-handler/ftp;" OR NOT desktop MATCHES "\nExec=quillmark %U\n")
  message(FATAL_ERROR "the menu entry does not start quillmark for ftp:// links")
endif()
file(READ ${root}/share/doc/quillmark/copyright copyright)
if(NOT copyright MATCHES "\nLicense: GPL-3\\+\n")
  message(FATAL_ERROR "the copyright file does not give the GPL version 3 or later")
endif()
file(READ ${root}/share/metainfo/org.example.quillmark.metainfo.xml metainfo)
if(NOT metainfo MATCHES "<project_license>GPL-3.0-or-later</project_license>")
  message(FATAL_ERROR "the AppStream file does not name the project licence")
endif()
find_program(DESKTOP_VALIDATE desktop-file-validate)
if(DESKTOP_VALIDATE)
  execute_process(COMMAND ${DESKTOP_VALIDATE} ${root}/share/applications/org.example.quillmark.desktop
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate: ${out}")
  endif()
endif()
find_program(APPSTREAMCLI appstreamcli)
if(APPSTREAMCLI)
  execute_process(COMMAND ${APPSTREAMCLI} validate --no-net ${root}/share/metainfo/org.example.quillmark.metainfo.xml
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "appstreamcli validate: ${out}")
  endif()
endif()
# The 48 px icon is a real picture of that size: PNG signature and IHDR width.
file(READ ${root}/share/icons/hicolor/48x48/apps/quillmark.png head LIMIT 24 HEX)
if(NOT head MATCHES "^89504e470d0a1a0a" OR NOT head MATCHES "00000030$")
  message(FATAL_ERROR "48x48 icon is not a 48 pixel PNG: ${head}")
endif()
message(STATUS "installation complete in ${DEST}")

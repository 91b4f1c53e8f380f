# One module a folder: the folder's own *.cpp form the logic library qm_<name>
# (Qt Core/Gui/Network only); the files in its ui/ subfolder form qm_<name>_ui,
# which may use Widgets. Files are globbed so a new class needs no CMake edit.
# Ninja's autogen step does not notice headers added to a globbed target: when
# the list of sources changed since the last configure, its stamp is removed.
function(qm_autogen_follows_sources target)
  get_target_property(srcs ${target} SOURCES)
  string(REPLACE ";" "\n" text "${srcs}")
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  set(old "")
  if(EXISTS ${list_file})
    file(READ ${list_file} old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE ${list_file} "${text}")
    # A missing timestamp makes the autogen step run again.
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()

# Dependencies on the project's own libraries are named by target; every
# name is checked once the whole tree is read (qm_check_deps), so a misspelt
# or missing module stops the configure instead of vanishing from the link.
function(qm_deps out)
  set(r "")
  foreach(d ${ARGN})
    if(d MATCHES "^qm_")
      set_property(GLOBAL APPEND PROPERTY QM_NAMED_DEPS ${d})
    endif()
    list(APPEND r "${d}")
  endforeach()
  set(${out} "${r}" PARENT_SCOPE)
endfunction()

function(qm_check_deps)
  get_property(named GLOBAL PROPERTY QM_NAMED_DEPS)
  list(REMOVE_DUPLICATES named)
  foreach(d ${named})
    if(NOT TARGET ${d})
      message(FATAL_ERROR "A module depends on ${d}, which is not a target")
    endif()
  endforeach()
endfunction()

function(qm_module name)
  cmake_parse_arguments(M "" "" "DEPS;UI_DEPS" ${ARGN})
  qm_deps(M_DEPS ${M_DEPS})
  qm_deps(M_UI_DEPS ${M_UI_DEPS})
  file(GLOB core_src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  # A program's main() belongs to its executable, not to the library.
  list(FILTER core_src EXCLUDE REGEX "/main\\.cpp$")
  if(core_src)
    add_library(qm_${name} STATIC ${core_src})
    target_include_directories(qm_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(qm_${name} PUBLIC Qt6::Core Qt6::Gui Qt6::Network ${M_DEPS})
    qm_autogen_follows_sources(qm_${name})
  endif()
  file(GLOB ui_src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.h ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.qrc)
  if(ui_src)
    add_library(qm_${name}_ui STATIC ${ui_src})
    target_include_directories(qm_${name}_ui PUBLIC ${PROJECT_SOURCE_DIR}/src)
    if(core_src)
      target_link_libraries(qm_${name}_ui PUBLIC qm_${name})
    endif()
    target_link_libraries(qm_${name}_ui PUBLIC ${M_DEPS} Qt6::Widgets Qt6::PrintSupport QScintilla::QScintilla ${M_UI_DEPS})
    qm_autogen_follows_sources(qm_${name}_ui)
  endif()
endfunction()

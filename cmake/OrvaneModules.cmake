# One line registers a module: add_effect(<Name> <sources...>) in its family's CMakeLists.
# The list of built modules (ORVANE_EFFECTS, ORVANE_ASSISTANTS) is derived from these calls
# and nothing else, so tests and the front end never keep a second list.

set_property(GLOBAL PROPERTY ORVANE_EFFECTS "")
# A module names every symbol it needs, except in the fuzz build, where its sanitizer and coverage
# calls are answered by the fuzz program that loads it.
set(ORVANE_MODULE_DEFS -Wl,--no-undefined)
if(ORVANE_FUZZ)
  set(ORVANE_MODULE_DEFS "")
endif()
set_property(GLOBAL PROPERTY ORVANE_ASSISTANTS "")

function(add_effect name)
  add_library(${name} MODULE ${ARGN})
  target_link_libraries(${name} PRIVATE effect_kit)
  set_target_properties(${name} PROPERTIES
    PREFIX "" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${ORVANE_PLUGIN_DIR}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${name} PRIVATE
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/effect_kit/effect_exports.map ${ORVANE_MODULE_DEFS})
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/effect_kit/effect_exports.map)
  set_property(GLOBAL APPEND PROPERTY ORVANE_EFFECTS ${name})
endfunction()

# One line registers an assistant: add_assistant(<Name> <sources...> [ENTRY <symbol>]). The module
# exports only its entry, GPMain_<Name> unless ENTRY names another, the entry its property list
# names; it links the assistant kit statically and the host library liborvane.so.
function(add_assistant name)
  cmake_parse_arguments(A "" "ENTRY" "" ${ARGN})
  if(NOT A_ENTRY)
    set(A_ENTRY GPMain_${name})
  endif()
  add_library(${name} MODULE ${A_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE assistant_kit orvane_host)
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${name}_exports.map)
  file(WRITE ${map} "{ global: ${A_ENTRY}; local: *; };\n")
  set_target_properties(${name} PROPERTIES
    PREFIX "" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${ORVANE_PLUGIN_DIR}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${name} PRIVATE -Wl,--version-script=${map} ${ORVANE_MODULE_DEFS})
  set_property(GLOBAL APPEND PROPERTY ORVANE_ASSISTANTS ${name})
endfunction()

# The compiler proper: TADS 2 source to a game image, in separate passes:
# preprocessor (with the lexer) -> parser -> resolver -> code generator ->
# image builder; the game-file writer comes from quillon_gamefile.
add_library(quillon_compiler STATIC
  ${CMAKE_CURRENT_LIST_DIR}/diagnostics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/charset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lexer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/preprocessor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/parser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resolver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/codegen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image_builder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/compile.cpp
)
target_include_directories(quillon_compiler PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(quillon_compiler PUBLIC quillon_gamefile quillon_encodings)

add_executable(quillon-compile ${CMAKE_CURRENT_LIST_DIR}/compile_main.cpp)
target_link_libraries(quillon-compile PRIVATE quillon_compiler)

# quillon_compile_game(TARGET name SOURCE file.t OUTPUT file.gam
#                      [UTF8] [INCLUDE_DIRS dir...] [OPTIONS option...])
# Compiles a game at build time; the game is rebuilt when any file it
# includes changes.
function(quillon_compile_game)
  cmake_parse_arguments(GAME "UTF8" "TARGET;SOURCE;OUTPUT" "INCLUDE_DIRS;OPTIONS" ${ARGN})
  get_filename_component(source "${GAME_SOURCE}" ABSOLUTE)
  set(args ${GAME_OPTIONS})
  if(GAME_UTF8)
    list(APPEND args -source-charset utf-8)
  endif()
  foreach(dir ${GAME_INCLUDE_DIRS})
    get_filename_component(dir "${dir}" ABSOLUTE)
    list(APPEND args -I "${dir}")
  endforeach()
  add_custom_command(OUTPUT "${GAME_OUTPUT}"
    COMMAND quillon-compile ${args} -depfile "${GAME_OUTPUT}.d" -o "${GAME_OUTPUT}" "${source}"
    DEPENDS quillon-compile "${source}"
    DEPFILE "${GAME_OUTPUT}.d"
    COMMENT "Compiling game ${GAME_SOURCE}"
    VERBATIM)
  add_custom_target(${GAME_TARGET} ALL DEPENDS "${GAME_OUTPUT}")
endfunction()

# Running preinit while compiling needs the run-time itself; kept out of
# quillon_compiler so that the passes (and their fuzz target) stay free of it.
add_library(quillon_preinit STATIC ${CMAKE_CURRENT_LIST_DIR}/preinit.cpp)
target_include_directories(quillon_preinit PUBLIC ${CMAKE_CURRENT_LIST_DIR} PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(quillon_preinit PUBLIC quillon_gamefile PRIVATE quillon_runtime quillon_host)
target_link_libraries(quillon-compile PRIVATE quillon_preinit)
# Run-time errors in preinit are reported with the catalogue's text.
add_dependencies(quillon-compile message_catalogue)

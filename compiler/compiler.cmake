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

# The compiler proper: TADS 2 source to a game image, in separate passes.
add_library(quillon_compiler STATIC
  ${CMAKE_CURRENT_LIST_DIR}/diagnostics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/charset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lexer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/preprocessor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/parser.cpp
)
target_include_directories(quillon_compiler PUBLIC ${CMAKE_CURRENT_LIST_DIR})

# The game-file model, writer and checking reader, the disassembler and dumper.
add_library(quillon_gamefile STATIC
  ${CMAKE_CURRENT_LIST_DIR}/gamefile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dump.cpp)
target_include_directories(quillon_gamefile PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(quillon_gamefile PUBLIC quillon_encodings)

add_executable(quillon-dump ${CMAKE_CURRENT_LIST_DIR}/dump_main.cpp)
target_link_libraries(quillon-dump PRIVATE quillon_gamefile)

# The chat bridge: the shell's conversation logic, without widgets. Included by
# the shell's CMakeLists (and by the bridge's tests when the shell is not built).
if(NOT TARGET quillon_chat_bridge)
  find_package(Qt6 REQUIRED COMPONENTS Core)
  add_library(quillon_chat_bridge STATIC ${CMAKE_CURRENT_LIST_DIR}/chat_bridge.cpp)
  target_include_directories(quillon_chat_bridge PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(quillon_chat_bridge PUBLIC Qt6::Core quillon_chatbot)
endif()

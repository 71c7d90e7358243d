add_executable(quillmoor-decode decode_main.cpp)
target_link_libraries(quillmoor-decode PRIVATE quillmoor_decode)
install(TARGETS quillmoor-decode RUNTIME DESTINATION bin)

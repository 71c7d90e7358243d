add_executable(quillmoor-decode decode_main.cpp)
target_link_libraries(quillmoor-decode PRIVATE quillmoor_decode)
# One article is decoded in tens of milliseconds, and looking up the C++ library's symbols at
# start-up costs a tenth of that; linked in, the library is resolved at build time instead.
if(NOT QUILLMOOR_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_link_options(quillmoor-decode PRIVATE -static-libstdc++ -static-libgcc)
endif()
install(TARGETS quillmoor-decode RUNTIME DESTINATION bin)

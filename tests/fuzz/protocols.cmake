# Every meter protocol's assembly, decoder and encoder on arbitrary bytes.
# The core library is instrumented by fuzz.cmake.
add_executable(protocol_fuzz protocol_fuzz.cpp)
target_link_libraries(protocol_fuzz PRIVATE dmmcore)
target_compile_options(protocol_fuzz PRIVATE -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer)
target_link_options(protocol_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)

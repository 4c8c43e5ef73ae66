# Both decoders and their tail behind the frame assembly, with every model
# variant and tail flag, and arbitrary frame texts straight into the decoders.
# The core library is instrumented by fuzz.cmake.
add_executable(decoder_fuzz decoder_fuzz.cpp DecoderChecks.h)
target_link_libraries(decoder_fuzz PRIVATE dmmcore)
target_compile_options(decoder_fuzz PRIVATE -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer)
target_link_options(decoder_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)

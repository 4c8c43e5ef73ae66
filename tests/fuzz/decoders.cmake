# libFuzzer target for the frame assembly and both decoders with their tail.
# Configure a separate build with clang, e.g.
#   CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DDMM_BUILD_FUZZ=ON -DDMM_SANITIZE=ON
#   cmake --build build-fuzz --target decoder_fuzz
# The core library gets coverage instrumentation so the fuzzer sees its branches.
target_compile_options(dmmcore PRIVATE -fsanitize=fuzzer-no-link)
add_executable(decoder_fuzz ${CMAKE_CURRENT_LIST_DIR}/decoder_fuzz.cpp)
target_compile_options(decoder_fuzz PRIVATE -fsanitize=fuzzer)
target_link_libraries(decoder_fuzz PRIVATE dmmcore -fsanitize=fuzzer)

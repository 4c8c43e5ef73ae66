# libFuzzer targets; configured only with -DDMM_BUILD_FUZZ=ON and clang, in a
# build directory of their own (see README). The core library gets coverage
# and sanitizer instrumentation so the fuzzer sees inside the code it drives.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "DMM_BUILD_FUZZ needs clang++ (CXX=clang++)")
endif()
target_compile_options(dmmcore PRIVATE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
target_link_options(dmmcore INTERFACE -fsanitize=address,undefined)

add_executable(fuzz_frame_assembly fuzz_frame_assembly.cpp DecoderChecks.h)
target_link_libraries(fuzz_frame_assembly PRIVATE dmmcore)
target_compile_options(fuzz_frame_assembly PRIVATE -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer)
target_link_options(fuzz_frame_assembly PRIVATE -fsanitize=fuzzer,address,undefined)

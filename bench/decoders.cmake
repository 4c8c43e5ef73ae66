dmm_add_bench(decoders_bench ${CMAKE_CURRENT_LIST_DIR}/decoders_bench.cpp)

# --decode on a large capture, decoding and line writing apart. bench/decode_json.sh runs it.
add_executable(decode-stream-bench ${CMAKE_CURRENT_LIST_DIR}/decode_stream_bench.cpp)
target_link_libraries(decode-stream-bench PRIVATE dmmcore)

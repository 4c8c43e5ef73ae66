dmm_add_test(meter_decoder_test
  ${CMAKE_CURRENT_LIST_DIR}/meter_decoder_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DecoderOutcome.h
  ${CMAKE_CURRENT_LIST_DIR}/RecordingTailHooks.h)
dmm_add_test(encoded_frames_test
  ${CMAKE_CURRENT_LIST_DIR}/encoded_frames_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DecoderOutcome.h
  ${CMAKE_CURRENT_LIST_DIR}/RecordingTailHooks.h)
dmm_add_test(headless_decode_test ${CMAKE_CURRENT_LIST_DIR}/headless_decode_test.cpp)
add_dependencies(headless_decode_test dmmlink)
dmm_add_test(decode_json_test ${CMAKE_CURRENT_LIST_DIR}/decode_json_test.cpp)

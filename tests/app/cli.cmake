dmm_add_test(cli_test cli_test.cpp)
add_dependencies(cli_test dmmlink)

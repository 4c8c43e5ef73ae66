dmm_add_test(cli_test cli_test.cpp)
add_dependencies(cli_test dmmlink)
dmm_add_test(link_cli_test link_cli_test.cpp)
add_dependencies(link_cli_test dmmlink)

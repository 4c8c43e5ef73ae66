dmm_add_test(lcd_panel_test lcd_panel_test.cpp)

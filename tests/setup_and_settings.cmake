# Parental control and the update dialog.
zelto_add_test(parental_control_test screens/parental_control_test.cpp)
zelto_add_test(dialogs_view_test views/dialogs_view_test.cpp)
target_link_libraries(dialogs_view_test PRIVATE zelto_view_driver Qt6::Quick Qt6::QuickControls2)
zelto_add_test(update_dialog_test screens/update_dialog_test.cpp)
zelto_add_test(keyboard_view_test views/keyboard_view_test.cpp)
target_link_libraries(keyboard_view_test PRIVATE zelto_view_driver Qt6::Quick Qt6::QuickControls2)
zelto_add_test(settings_screen_test screens/settings_screen_test.cpp)

# What screen readers are told of the board, tested under Wine: the layer alone, in a plain
# window of the test's own.
if(NOT TARGET gtest)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
add_executable(win32_accessibility_test ${CMAKE_CURRENT_LIST_DIR}/msaa_board.cpp)
target_link_libraries(win32_accessibility_test PRIVATE plaquor_platform gtest gtest_main)
target_link_options(win32_accessibility_test PRIVATE -static)
add_test(NAME win32_accessibility_test
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/on_bare_x.sh $<TARGET_FILE:win32_accessibility_test>)
set_tests_properties(win32_accessibility_test PROPERTIES TIMEOUT 120 LABELS windows)
# Again on a desktop of 144 dots an inch, where the board is half as large again on the screen.
add_test(NAME win32_accessibility_test_at_144_dpi
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/on_bare_x.sh $<TARGET_FILE:win32_accessibility_test>
          --gtest_filter=*OnTheScreen*)
set_tests_properties(win32_accessibility_test_at_144_dpi PROPERTIES TIMEOUT 120
  ENVIRONMENT PLAQUOR_TEST_DPI=144 LABELS windows)

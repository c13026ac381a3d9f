# The program played under Wine on an X server of its own, as a player would: each case in a
# fresh copy of the program with its picture beside it, in a Wine prefix of its own.
add_executable(e2e_probe ${CMAKE_CURRENT_LIST_DIR}/e2e_probe.cpp)
target_link_libraries(e2e_probe PRIVATE oleacc ole32 oleaut32 user32 uuid)
target_link_options(e2e_probe PRIVATE -static)
foreach(case window clicks keys fatal browse)
  add_test(NAME windows_e2e_${case}
    COMMAND xvfb-run --auto-servernum "--server-args=-screen 0 1024x768x24"
            python3 ${CMAKE_CURRENT_LIST_DIR}/e2e.py $<TARGET_FILE:plaquor>
            ${CMAKE_SOURCE_DIR}/assets/puzzle.bmp $<TARGET_FILE:e2e_probe> ${case})
  set_tests_properties(windows_e2e_${case} PROPERTIES TIMEOUT 240 LABELS windows)
endforeach()

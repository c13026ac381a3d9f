# The Windows program: the game over the Win32 layer, linked statically so that it needs no DLL
# beyond Windows' own, with the picture beside it.
file(GLOB plaquor_win32_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/win32/*.cpp)
add_library(plaquor_platform STATIC src/platform/bmpcheck.cpp ${plaquor_win32_sources})
target_include_directories(plaquor_platform PUBLIC src)
# Unicode throughout: every Windows call takes the wide form.
target_compile_definitions(plaquor_platform PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
  _WIN32_WINNT=0x0A00)
target_link_libraries(plaquor_platform PUBLIC comctl32 comdlg32 gdi32 ole32 oleacc oleaut32
  shell32 shlwapi user32 uuid windowscodecs)

add_library(plaquor_game STATIC ${plaquor_game_sources})
target_link_libraries(plaquor_game PUBLIC plaquor_platform)
foreach(layer plaquor_platform plaquor_game)
  target_compile_definitions(${layer} PRIVATE PLAQUOR_APP_ID="org.plaquor.plaquor"
    PLAQUOR_VERSION="${PROJECT_VERSION}")
endforeach()

add_executable(plaquor WIN32 src/app/main.cpp)
target_link_libraries(plaquor PRIVATE plaquor_game)
target_link_options(plaquor PRIVATE -static)
set_target_properties(plaquor PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
add_custom_command(TARGET plaquor POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different
          ${CMAKE_CURRENT_SOURCE_DIR}/assets/puzzle.bmp $<TARGET_FILE_DIR:plaquor>/puzzle.bmp)

# The suites that run under Wine; they need GoogleTest's sources (Debian's googletest).
option(PLAQUOR_WINDOWS_TESTS "Build the Windows suites that run under Wine" OFF)
if(PLAQUOR_WINDOWS_TESTS)
  enable_testing()
  add_subdirectory(tests/windows)
endif()

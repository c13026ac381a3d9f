# The Windows program: the game over the Win32 layer, linked statically so that it needs no DLL
# beyond Windows' own, with the picture beside it.
add_library(plaquor_platform STATIC ${plaquor_platform_shared_sources}
  src/platform/win32/accessibility.cpp src/platform/win32/binaryfile.cpp
  src/platform/win32/boardpicture.cpp src/platform/win32/commandline.cpp
  src/platform/win32/controls.cpp src/platform/win32/dialogs.cpp
  src/platform/win32/dialogtext.cpp src/platform/win32/environment.cpp
  src/platform/win32/form.cpp src/platform/win32/gdi.cpp src/platform/win32/keys.cpp
  src/platform/win32/lifetime.cpp src/platform/win32/wide.cpp)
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

# The icon is drawn from the default picture by a tool built for this machine, with its own
# compiler: the cross compiler's programs do not run here.
find_program(PLAQUOR_BUILD_CXX NAMES g++ c++ REQUIRED)
set(make_ico ${CMAKE_CURRENT_BINARY_DIR}/tools/make_ico)
set(plaquor_ico ${CMAKE_CURRENT_BINARY_DIR}/plaquor.ico)
add_custom_command(OUTPUT ${make_ico}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/tools
  COMMAND ${PLAQUOR_BUILD_CXX} -std=c++20 -O2 -Wall -Wextra -Wpedantic -o ${make_ico}
          ${CMAKE_CURRENT_SOURCE_DIR}/tools/make_ico.cpp
  DEPENDS tools/make_ico.cpp VERBATIM)
add_custom_command(OUTPUT ${plaquor_ico}
  COMMAND ${make_ico} ${CMAKE_CURRENT_SOURCE_DIR}/assets/puzzle.bmp ${plaquor_ico} 16 20 24 32 40 48
          64 256
  DEPENDS ${make_ico} assets/puzzle.bmp VERBATIM)
add_custom_target(plaquor_icon DEPENDS ${plaquor_ico})

# The resources: the manifest (per-monitor DPI awareness, common controls 6, UTF-8) and the icon.
enable_language(RC)
set(PLAQUOR_MANIFEST ${CMAKE_CURRENT_SOURCE_DIR}/cmake/plaquor.manifest)
set(PLAQUOR_ICON_LINE "1 ICON \"${plaquor_ico}\"")
configure_file(cmake/plaquor.rc.in ${CMAKE_CURRENT_BINARY_DIR}/plaquor.rc @ONLY)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/plaquor.rc PROPERTIES
  OBJECT_DEPENDS "${PLAQUOR_MANIFEST};${plaquor_ico}")

add_executable(plaquor WIN32 src/app/main.cpp ${CMAKE_CURRENT_BINARY_DIR}/plaquor.rc)
add_dependencies(plaquor plaquor_icon)
target_link_libraries(plaquor PRIVATE plaquor_game)
# Stripped: the players get the program without its symbols.
target_link_options(plaquor PRIVATE -static -s)
set_target_properties(plaquor PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
add_custom_command(TARGET plaquor POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different
          ${CMAKE_CURRENT_SOURCE_DIR}/assets/puzzle.bmp $<TARGET_FILE_DIR:plaquor>/puzzle.bmp)

# The Windows players' archive: the program, its picture, the licence and their README.
set(zip_name plaquor-${PROJECT_VERSION}-windows-x64.zip)
set(zip_stage ${CMAKE_CURRENT_BINARY_DIR}/zip)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${zip_name}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${zip_stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${zip_stage}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:plaquor> ${CMAKE_CURRENT_SOURCE_DIR}/assets/puzzle.bmp
          ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/assets/windows/README.txt
          ${zip_stage}
  COMMAND ${CMAKE_COMMAND} -E chdir ${zip_stage} ${CMAKE_COMMAND} -E tar cf
          ${CMAKE_CURRENT_BINARY_DIR}/${zip_name} --format=zip
          plaquor.exe puzzle.bmp LICENSE README.txt
  DEPENDS plaquor assets/puzzle.bmp LICENSE assets/windows/README.txt
  VERBATIM)
add_custom_target(windows_zip ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${zip_name})

# The suites that run under Wine; they need GoogleTest's sources (Debian's googletest).
option(PLAQUOR_WINDOWS_TESTS "Build the Windows suites that run under Wine" OFF)
if(PLAQUOR_WINDOWS_TESTS)
  enable_testing()
  add_subdirectory(tests/windows)
  include(tests/windows/accessibility.cmake)
  include(tests/windows/e2e.cmake)
endif()

# The steps of `cmake --install` beyond copying files: refusing a prefix it cannot use, noting
# the folders it makes, writing the desktop entry with the installed program's path, refreshing
# the desktop database, and keeping the list of what it wrote beside the program
# (lib/plaquor/install_manifest.txt), so that scripts/uninstall.sh works from any checkout.
# Included by the build tree's install script, which sets PLAQUOR_APP_ID, PLAQUOR_DESKTOP_IN,
# PLAQUOR_MAN_IN, PLAQUOR_INSTALL_STAGE, PLAQUOR_INSTALL_APPDIR, PLAQUOR_INSTALL_BINDIR and
# PLAQUOR_INSTALL_MANIFEST.

set(plaquor_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(plaquor_manifest "${plaquor_root}/${PLAQUOR_INSTALL_APPDIR}/install_manifest.txt")

# Runs before the first file is written. The manifest holds one path a line and CMake lists
# what it wrote separated by ";", so neither a control character nor a ";" can be carried;
# a relative prefix would land wherever the install happened to run.
function(plaquor_check_prefix)
    if(NOT IS_ABSOLUTE "${CMAKE_INSTALL_PREFIX}")
        message(FATAL_ERROR "Plaquor installs into an absolute prefix only, "
                            "not into \"${CMAKE_INSTALL_PREFIX}\"; nothing was written")
    endif()
    set(codes 127)
    foreach(code RANGE 1 31)
        list(APPEND codes ${code})
    endforeach()
    string(ASCII ${codes} controls)
    if("${plaquor_root}" MATCHES "[${controls};]")
        message(FATAL_ERROR "The install path \"${plaquor_root}\" holds a control character (a "
                            "newline, say) or a \";\", which the install cannot carry; "
                            "nothing was written")
    endif()
    if("${plaquor_root}" MATCHES "[\\]")
        message(FATAL_ERROR "The install path \"${plaquor_root}\" holds a backslash, which "
                            "CMake's install takes for a folder separator; nothing was written")
    endif()
    # The desktop entry and the AppStream metadata are UTF-8 text, and the entry holds the path.
    string(HEX "${plaquor_root}" hex)
    set(continuation "[89ab][0-9a-f]")
    if(NOT hex MATCHES "^([0-7][0-9a-f]|(c[2-9a-f]|d[0-9a-f])${continuation}|(e0[ab][0-9a-f]|e[1-9a-cef]${continuation}|ed[89][0-9a-f])${continuation}|(f0[9ab][0-9a-f]|f[1-3]${continuation}|f48[0-9a-f])${continuation}${continuation})*$")
        message(FATAL_ERROR "The install path \"${plaquor_root}\" is not valid UTF-8, which the "
                            "desktop entry that names it must be; nothing was written")
    endif()
    # mkdir -p would make a folder named before a "..", outside the prefix.
    if("/${plaquor_root}/" MATCHES "/\\.\\.?/")
        message(FATAL_ERROR "The install path \"${plaquor_root}\" holds a . or .. folder; give "
                            "it without them; nothing was written")
    endif()
    # The prefix itself, when the install makes it, goes again with the install.
    if(NOT IS_DIRECTORY "${plaquor_root}")
        set(PLAQUOR_NEW_FOLDERS "./" PARENT_SCOPE)
    endif()
endfunction()

# The folders under the prefix that this install is about to make, and those that an earlier
# install made (this one is an upgrade then): uninstall removes them once they are empty.
function(plaquor_record_new_folders)
    set(folders ${PLAQUOR_NEW_FOLDERS})
    if(EXISTS "${plaquor_manifest}")
        file(STRINGS "${plaquor_manifest}" earlier REGEX "^[^#].*/$")
        list(APPEND folders ${earlier})
    endif()
    foreach(folder ${ARGN})
        while(NOT folder STREQUAL "")
            if(NOT IS_DIRECTORY "${plaquor_root}/${folder}")
                list(APPEND folders "${folder}/")
            endif()
            get_filename_component(folder "${folder}" DIRECTORY)
        endwhile()
    endforeach()
    list(REMOVE_DUPLICATES folders)
    set(PLAQUOR_NEW_FOLDERS "${folders}" PARENT_SCOPE)
endfunction()

# Exec holds the absolute path of the installed link, known only now (the prefix can change at
# `cmake --install`). It is quoted by the rules of desktop entries when it holds a character
# that they reserve; the file's own string escapes come on top.
function(plaquor_install_desktop_entry)
    set(exec "${CMAKE_INSTALL_PREFIX}/${PLAQUOR_INSTALL_BINDIR}/plaquor")
    if(exec MATCHES "[ \t\n\"'\\\\<>~|&;$*?#()`]")
        foreach(c "\\" "\"" "`" "$")
            string(REPLACE "${c}" "\\${c}" exec "${exec}")
        endforeach()
        set(exec "\"${exec}\"")
    endif()
    string(REPLACE "\\" "\\\\" exec "${exec}")
    string(REPLACE "%" "%%" PLAQUOR_EXEC "${exec}")

    file(READ "${PLAQUOR_DESKTOP_IN}" entry)
    string(CONFIGURE "${entry}" entry @ONLY)
    set(desktop "${PLAQUOR_INSTALL_STAGE}/${PLAQUOR_APP_ID}.desktop")
    file(WRITE "${desktop}" "${entry}")
    set(folder share/applications)
    plaquor_record_new_folders(${folder})
    file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${folder}" TYPE FILE FILES "${desktop}")
    set(PLAQUOR_NEW_FOLDERS "${PLAQUOR_NEW_FOLDERS}" PARENT_SCOPE)
    set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()

# The manual page names the folder of this install's program, known only now, and the command
# that removes the install: make uninstall by the list the install keeps, or else the package
# manager's.
function(plaquor_install_manual_page)
    set(man "${CMAKE_INSTALL_PREFIX}/${PLAQUOR_INSTALL_APPDIR}")
    string(REPLACE "\\" "\\e" man "${man}")
    string(REPLACE "\"" "\\(dq" man "${man}")
    string(REPLACE "-" "\\-" man "${man}")
    set(PLAQUOR_MAN_APPDIR "\\%${man}")
    if(PLAQUOR_INSTALL_MANIFEST)
        set(PLAQUOR_MAN_REMOVAL "make uninstall")
    else()
        set(PLAQUOR_MAN_REMOVAL "apt remove plaquor")
    endif()
    file(READ "${PLAQUOR_MAN_IN}" page)
    string(CONFIGURE "${page}" page @ONLY)
    set(staged "${PLAQUOR_INSTALL_STAGE}/plaquor.6")
    file(WRITE "${staged}" "${page}")
    set(folder share/man/man6)
    plaquor_record_new_folders(${folder})
    file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${folder}" TYPE FILE FILES "${staged}")
    set(PLAQUOR_NEW_FOLDERS "${PLAQUOR_NEW_FOLDERS}" PARENT_SCOPE)
    set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()

# The desktop's cache of which entries open which picture types, for the file manager's "Open
# With". A staged install leaves it to the package's own installer: the cache lists the entries
# of every package in the folder.
function(plaquor_refresh_desktop_database)
    find_program(plaquor_update_desktop_database update-desktop-database)
    if(plaquor_update_desktop_database AND "$ENV{DESTDIR}" STREQUAL "")
        message(STATUS "Refreshing: ${CMAKE_INSTALL_PREFIX}/share/applications/mimeinfo.cache")
        execute_process(COMMAND "${plaquor_update_desktop_database}" -q
                                "${CMAKE_INSTALL_PREFIX}/share/applications")
    endif()
endfunction()

# One path a line, relative to the prefix; folders end in "/". Files that an earlier install
# wrote stay listed, so that uninstall also removes what a newer version no longer installs.
function(plaquor_write_manifest)
    set(files "")
    if(EXISTS "${plaquor_manifest}")
        file(STRINGS "${plaquor_manifest}" earlier REGEX "^[^#].*[^/]$")
        list(APPEND files ${earlier})
    endif()
    # CMake lists what it wrote without DESTDIR.
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES
         "${CMAKE_INSTALL_PREFIX}/${PLAQUOR_INSTALL_APPDIR}/install_manifest.txt")
    foreach(file ${CMAKE_INSTALL_MANIFEST_FILES})
        file(RELATIVE_PATH file "${CMAKE_INSTALL_PREFIX}" "${file}")
        list(APPEND files "${file}")
    endforeach()
    list(REMOVE_DUPLICATES files)
    list(JOIN files "\n" file_lines)
    list(JOIN PLAQUOR_NEW_FOLDERS "\n" folder_lines)
    message(STATUS "Installing: ${plaquor_manifest}")
    file(WRITE "${plaquor_manifest}"
         "# What Plaquor's install wrote under its prefix; `make uninstall` removes it.\n"
         "${file_lines}\n${folder_lines}\n")
    set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()

# An uninstall that leaves nothing the installs made.
#
# Included by the install (packaging/CMakeLists.txt): before the first file
# goes in, fractal_note_new_folders() notes which of the install's folders
# do not exist yet; after the last, fractal_write_install_record() adds
# those folders and the files installed to the record, which gathers every
# install from the build folder (into any prefix) since the last uninstall.
# Installs into a staging folder (DESTDIR, as CPack's and packagers' are)
# are not recorded: their files are moved elsewhere.
#
# Run as a script (`cmake --build DIR --target uninstall`), it removes the
# recorded files, then the recorded folders that are empty, deepest first,
# and the record itself:
#
#   cmake -DFRACTAL_INSTALL_RECORD=FILE -P uninstall.cmake

# Notes the folders, among FRACTAL_INSTALL_FOLDERS (relative to the prefix)
# and the folders above them, that the install is about to make.
function(fractal_note_new_folders)
    set(new "")
    foreach(folder IN LISTS FRACTAL_INSTALL_FOLDERS)
        set(path "${CMAKE_INSTALL_PREFIX}/${folder}")
        while(NOT EXISTS "${path}")
            list(APPEND new "${path}")
            get_filename_component(path "${path}" DIRECTORY)
        endwhile()
    endforeach()
    set(FRACTAL_NEW_FOLDERS "${new}" PARENT_SCOPE)
endfunction()

# Writes the record: what an earlier install from the same build folder
# recorded, and what this one added.
function(fractal_write_install_record record)
    if(NOT "$ENV{DESTDIR}" STREQUAL "")
        return()
    endif()
    set(lines "")
    if(EXISTS "${record}")
        file(STRINGS "${record}" lines)
    endif()
    foreach(folder IN LISTS FRACTAL_NEW_FOLDERS)
        list(APPEND lines "folder ${folder}")
    endforeach()
    foreach(installed IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
        list(APPEND lines "file ${installed}")
    endforeach()
    list(REMOVE_DUPLICATES lines)
    list(JOIN lines "\n" text)
    file(WRITE "${record}" "${text}\n")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    if(NOT EXISTS "${FRACTAL_INSTALL_RECORD}")
        message(STATUS "Nothing to uninstall: no install from this build folder is recorded")
        return()
    endif()
    file(STRINGS "${FRACTAL_INSTALL_RECORD}" lines)
    set(folders "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^file (.*)$")
            if(EXISTS "${CMAKE_MATCH_1}" OR IS_SYMLINK "${CMAKE_MATCH_1}")
                message(STATUS "Removing ${CMAKE_MATCH_1}")
                file(REMOVE "${CMAKE_MATCH_1}")
            endif()
        elseif(line MATCHES "^folder (.*)$")
            list(APPEND folders "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    # Deepest first, so that a folder's subfolders go before it.
    list(SORT folders ORDER DESCENDING)
    foreach(folder IN LISTS folders)
        file(GLOB inside LIST_DIRECTORIES true "${folder}/*")
        if(IS_DIRECTORY "${folder}" AND NOT inside)
            message(STATUS "Removing ${folder}/")
            file(REMOVE_RECURSE "${folder}")
        endif()
    endforeach()
    file(REMOVE "${FRACTAL_INSTALL_RECORD}")
endif()

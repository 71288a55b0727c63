# Read by CPack as it packs (CPACK_PROJECT_CONFIG_FILE). A package made
# from the same sources is the same, byte for byte, whenever and wherever it
# is made, as Debian's reproducible builds expect: the times of its files
# are SOURCE_DATE_EPOCH, which CPack honours, and unless it is set, the time
# of the sources' last commit. Without git or a repository the files keep
# their build times.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    execute_process(
        COMMAND git -C "${CPACK_FRACTAL_SOURCE_DIR}" log -1 --format=%ct
        OUTPUT_VARIABLE last_commit
        OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE status
        ERROR_QUIET)
    if(status EQUAL 0 AND last_commit MATCHES "^[0-9]+$")
        set(ENV{SOURCE_DATE_EPOCH} "${last_commit}")
    endif()
endif()

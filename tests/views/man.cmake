# The man page, read by groff: no warning of any kind, and every option that --help lists is
# documented. Included by tests/CMakeLists.txt it adds the tests; run with cmake -P it is the
# check itself, with MODE, GROFF, PAGE and (for options) KOBRIL set.

if(NOT CMAKE_SCRIPT_MODE_FILE)
    find_program(KOBRIL_GROFF groff)
    mark_as_advanced(KOBRIL_GROFF)
    set(man_page ${PROJECT_SOURCE_DIR}/doc/kobril.1)
    add_test(NAME man.lint
             COMMAND ${CMAKE_COMMAND} -DMODE=lint -DGROFF=${KOBRIL_GROFF} -DPAGE=${man_page}
                     -P ${CMAKE_CURRENT_LIST_FILE})
    file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/man-work)
    add_test(NAME man.options
             COMMAND ${CMAKE_COMMAND} -DMODE=options -DPAGE=${man_page}
                     -DKOBRIL=$<TARGET_FILE:kobril> -P ${CMAKE_CURRENT_LIST_FILE}
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/man-work)
    if(NOT KOBRIL_GROFF)
        message(STATUS "groff not found: the man page lint is not run")
        set_tests_properties(man.lint PROPERTIES DISABLED TRUE)
    endif()
    return()
endif()

if(MODE STREQUAL "lint")
    # -ww turns on every warning; groff exits 0 after warnings, so its standard error is
    # what tells. The page is formatted twice: for no device, and as a terminal shows it.
    foreach(device IN ITEMS none utf8)
        if(device STREQUAL "none")
            set(device_args -z)
        else()
            set(device_args -Tutf8 -P-cbou) # plain text: no escapes, no overstriking
        endif()
        execute_process(COMMAND ${GROFF} -man -ww ${device_args} ${PAGE}
                        RESULT_VARIABLE status
                        OUTPUT_VARIABLE rendered
                        ERROR_VARIABLE warnings)
        if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
            message(FATAL_ERROR "groff -man -ww ${device_args} ${PAGE} (status ${status}):\n"
                                "${warnings}")
        endif()
    endforeach()
    # A page that formats to almost nothing (a stray .ig, a broken .TH) raises no warning.
    foreach(heading IN ITEMS NAME SYNOPSIS DESCRIPTION OPTIONS VIEWS FILES "EXIT STATUS"
                             "DOS CONVENTIONS" EXAMPLES)
        string(FIND "${rendered}" "\n${heading}\n" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "${PAGE}: no section ${heading} in the formatted page")
        endif()
    endforeach()
elseif(MODE STREQUAL "options")
    execute_process(COMMAND ${KOBRIL} --help
                    RESULT_VARIABLE status
                    OUTPUT_VARIABLE help
                    ERROR_VARIABLE help_err)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "kobril --help exited with status ${status}:\n${help}${help_err}")
    endif()
    string(REGEX MATCHALL "--[a-z][a-z-]*" options "${help}")
    list(REMOVE_DUPLICATES options)
    if(NOT options)
        message(FATAL_ERROR "kobril --help lists no long option:\n${help}")
    endif()
    file(READ ${PAGE} page)
    # In the page's source an option is written with escaped hyphens: \%\-\-format.
    string(REPLACE "\\%" "" page "${page}")
    string(REPLACE "\\-" "-" page "${page}")
    foreach(option IN LISTS options)
        string(REGEX MATCH "\n\\.TP\n\\.[BIR]+ [^\n]*${option}[^a-z-]" documented "${page}")
        if(NOT documented)
            message(SEND_ERROR "${option}, listed by kobril --help, has no entry in ${PAGE}")
        endif()
    endforeach()
else()
    message(FATAL_ERROR "man.cmake: unknown MODE '${MODE}'")
endif()

# The answers to queries, read by vim as a quickfix list and by python's json module, and
# checked on random applications against the JSON view.
find_program(KOBRIL_VIEWS_PYTHON3 python3)
find_program(KOBRIL_VIEWS_VIM vim)
if(KOBRIL_VIEWS_PYTHON3 AND KOBRIL_VIEWS_VIM)
    add_test(NAME views.queries
             COMMAND ${KOBRIL_VIEWS_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/views/check_queries.py
                     $<TARGET_FILE:kobril> ${KOBRIL_VIEWS_VIM} ${CMAKE_CURRENT_SOURCE_DIR}/golden
                     ${CMAKE_CURRENT_SOURCE_DIR}/fixtures ${CMAKE_CURRENT_BINARY_DIR}/views-queries-work)
    add_test(NAME views.query_cases
             COMMAND ${KOBRIL_VIEWS_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/views/query_cases.py
                     $<TARGET_FILE:kobril> ${KOBRIL_VIEWS_VIM}
                     ${CMAKE_CURRENT_BINARY_DIR}/views-query-cases-work)
    add_test(NAME views.diff
             COMMAND ${KOBRIL_VIEWS_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/views/diff_cases.py
                     $<TARGET_FILE:kobril> ${KOBRIL_VIEWS_VIM}
                     ${CMAKE_CURRENT_BINARY_DIR}/views-diff-work)
    add_test(NAME views.name_cases
             COMMAND ${KOBRIL_VIEWS_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/views/name_cases.py
                     $<TARGET_FILE:kobril> ${CMAKE_CURRENT_BINARY_DIR}/views-name-cases-work)
else()
    # Missing reader: the test fails and says why, rather than vanishing from the run.
    add_test(NAME views.queries COMMAND ${CMAKE_COMMAND} -E echo "python3 or vim not found: install them to check the answers to queries")
    set_tests_properties(views.queries PROPERTIES FAIL_REGULAR_EXPRESSION "not found")
endif()

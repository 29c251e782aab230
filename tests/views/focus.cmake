# --focus narrows the JSON and the page as it narrows the graph: the focused JSON, read by
# python's json module, must be the whole one narrowed to what lies within reach, and the page
# must show the same entries with no link leading off it.
find_program(KOBRIL_VIEWS_PYTHON3 python3)
if(KOBRIL_VIEWS_PYTHON3)
    add_test(NAME views.focus
             COMMAND ${KOBRIL_VIEWS_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/views/check_focus.py
                     $<TARGET_FILE:kobril> ${PROJECT_SOURCE_DIR}/examples/app
                     ${CMAKE_CURRENT_BINARY_DIR}/views-focus-work)
else()
    # Missing reader: the test fails and says why, rather than vanishing from the run.
    add_test(NAME views.focus COMMAND ${CMAKE_COMMAND} -E echo "python3 not found: install it to check the focus")
    set_tests_properties(views.focus PROPERTIES FAIL_REGULAR_EXPRESSION "not found")
endif()

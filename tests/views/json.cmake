# The JSON view against the text report for every golden case, read by python's json module.
find_program(KOBRIL_VIEWS_PYTHON3 python3)
if(KOBRIL_VIEWS_PYTHON3)
    add_test(NAME views.json
             COMMAND ${KOBRIL_VIEWS_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/views/check_json.py
                     $<TARGET_FILE:kobril> ${CMAKE_CURRENT_SOURCE_DIR}/golden
                     ${CMAKE_CURRENT_SOURCE_DIR}/fixtures ${CMAKE_CURRENT_BINARY_DIR}/views-json-work)
else()
    # Missing reader: the test fails and says why, rather than vanishing from the run.
    add_test(NAME views.json COMMAND ${CMAKE_COMMAND} -E echo "python3 not found: install it to check the JSON view")
    set_tests_properties(views.json PROPERTIES FAIL_REGULAR_EXPRESSION "not found")
endif()

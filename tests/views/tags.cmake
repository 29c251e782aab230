# The tags view, read by readtags and vim.
find_program(KOBRIL_VIEWS_PYTHON3 python3)
find_program(KOBRIL_VIEWS_READTAGS readtags)
find_program(KOBRIL_VIEWS_VIM vim)
if(KOBRIL_VIEWS_PYTHON3 AND KOBRIL_VIEWS_READTAGS AND KOBRIL_VIEWS_VIM)
    add_test(NAME views.tags
             COMMAND ${KOBRIL_VIEWS_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/views/check_tags.py
                     $<TARGET_FILE:kobril> ${KOBRIL_VIEWS_READTAGS} ${KOBRIL_VIEWS_VIM}
                     ${CMAKE_CURRENT_BINARY_DIR}/views-tags-work)
else()
    # Missing reader: the test fails and says why, rather than vanishing from the run.
    add_test(NAME views.tags COMMAND ${CMAKE_COMMAND} -E echo "python3, readtags (universal-ctags) or vim not found: install them to check the tags view")
    set_tests_properties(views.tags PROPERTIES FAIL_REGULAR_EXPRESSION "not found")
endif()

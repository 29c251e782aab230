# The html page, read by a real browser: headless chromium loads the page of the example
# application and of an application of hostile names, and check_html.py compares what it
# renders with the text report, follows every link, types into the filter box, reads the page
# without JavaScript and looks for anything a name could have injected; then the ids, and the
# page of a million problems.

find_program(KOBRIL_CHROMIUM NAMES chromium chromium-browser google-chrome)
find_program(KOBRIL_PYTHON python3)
mark_as_advanced(KOBRIL_CHROMIUM KOBRIL_PYTHON)
if(NOT KOBRIL_CHROMIUM OR NOT KOBRIL_PYTHON)
    message(FATAL_ERROR "the html page tests need chromium and python3, which were not found; "
                        "install chromium and python3, or configure with -DKOBRIL_TESTS=OFF")
endif()

set(html_check ${CMAKE_CURRENT_LIST_DIR}/check_html.py)
set(html_work ${CMAKE_CURRENT_BINARY_DIR}/html-work)
add_test(NAME html.example_app
         COMMAND ${KOBRIL_PYTHON} ${html_check} $<TARGET_FILE:kobril> ${KOBRIL_CHROMIUM}
                 ${html_work}/example_app app ${PROJECT_SOURCE_DIR}/examples/app)
add_test(NAME html.hostile_names
         COMMAND ${KOBRIL_PYTHON} ${html_check} $<TARGET_FILE:kobril> ${KOBRIL_CHROMIUM}
                 ${html_work}/hostile_names hostile)
# Ids made from names: names that fold alike or hold any byte, a rerun, a grown application,
# every link followed by the browser, a page opened at an entry.
add_test(NAME html.anchors
         COMMAND ${KOBRIL_PYTHON} ${html_check} $<TARGET_FILE:kobril> ${KOBRIL_CHROMIUM}
                 ${html_work}/anchors anchors)
# A million problem statements, generated on the fly: the page shows the first 10,000, counts
# the rest, stays under 20 MB and loads.
add_test(NAME html.million_problems
         COMMAND ${KOBRIL_PYTHON} ${html_check} $<TARGET_FILE:kobril> ${KOBRIL_CHROMIUM}
                 ${html_work}/million_problems problems)
# The script waits at most a minute for any answer of the browser; a run takes a few seconds.
set_tests_properties(html.example_app html.hostile_names html.anchors html.million_problems
                     PROPERTIES TIMEOUT 180)

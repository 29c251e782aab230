# The site, read by a real browser: headless chromium follows its links from file:// (a call
# to its PROC line, a literal to its script, back, the callers of a PROC line, a line's
# address opened directly, the pages without scripts), every link of every page is resolved
# on disk, the pages of hostile names hold nothing of their own; and an earlier site survives
# a failing, a refused and a killed run. KOBRIL_CHROMIUM and KOBRIL_PYTHON come from html.cmake.

set(site_check ${CMAKE_CURRENT_LIST_DIR}/check_site.py)
set(site_work ${CMAKE_CURRENT_BINARY_DIR}/site-work)
add_test(NAME site.example_app
         COMMAND ${KOBRIL_PYTHON} ${site_check} $<TARGET_FILE:kobril> ${KOBRIL_CHROMIUM}
                 ${site_work}/example_app app ${PROJECT_SOURCE_DIR}/examples/app)
add_test(NAME site.hostile_names
         COMMAND ${KOBRIL_PYTHON} ${site_check} $<TARGET_FILE:kobril> ${KOBRIL_CHROMIUM}
                 ${site_work}/hostile_names hostile)
add_test(NAME site.keeps_earlier_site
         COMMAND ${KOBRIL_PYTHON} ${site_check} $<TARGET_FILE:kobril> -
                 ${site_work}/keeps keeps)
set_tests_properties(site.example_app site.hostile_names site.keeps_earlier_site
                     PROPERTIES TIMEOUT 300)

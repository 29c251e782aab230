# The README's samples are what the program writes for examples/app today: the report and the
# JSON view.
add_test(NAME readme.sample_report
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_readme_sample.sh
                 $<TARGET_FILE_DIR:kobril> ${PROJECT_SOURCE_DIR})
add_test(NAME readme.sample_json
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_readme_sample.sh
                 $<TARGET_FILE_DIR:kobril> ${PROJECT_SOURCE_DIR} json)

# The README's sample report is what the program writes for examples/app today.
add_test(NAME readme.sample_report
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_readme_sample.sh
                 $<TARGET_FILE_DIR:kobril> ${PROJECT_SOURCE_DIR})

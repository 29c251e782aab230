# The call graph, drawn by the real dot: every golden case, the example application with and
# without a focus, and names hostile to DOT. dot must take each graph without an error or a
# warning, and the SVG must hold the nodes and edges of the report's lists.

find_program(KOBRIL_DOT dot)
find_program(KOBRIL_PYTHON python3)
mark_as_advanced(KOBRIL_DOT KOBRIL_PYTHON)
if(NOT KOBRIL_DOT OR NOT KOBRIL_PYTHON)
    message(FATAL_ERROR "the call graph tests need dot (graphviz) and python3, which were not "
                        "found; install graphviz and python3, or configure with -DKOBRIL_TESTS=OFF")
endif()

set(dot_check ${CMAKE_CURRENT_LIST_DIR}/dot_check.sh)
set(dot_work ${CMAKE_CURRENT_BINARY_DIR}/dot-work)

file(GLOB dot_cases LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../golden/*)
foreach(case_dir IN LISTS dot_cases)
    # A case without arguments (the usage text) or that asks a question has no graph to draw:
    # it is not registered, rather than skipped on every run.
    set(case_args "")
    if(EXISTS ${case_dir}/args)
        file(READ ${case_dir}/args case_args)
    endif()
    string(REGEX MATCH "(^|\n)--(callers|callees|references|definition|dead|tree)(=|\n|$)"
           case_question "${case_args}")
    if(IS_DIRECTORY ${case_dir} AND NOT case_args STREQUAL "" AND NOT case_question)
        get_filename_component(case_name ${case_dir} NAME)
        add_test(NAME dot.golden.${case_name}
                 COMMAND bash ${dot_check} $<TARGET_FILE:kobril> ${KOBRIL_DOT} ${case_dir}
                         ${dot_work}/golden)
    endif()
endforeach()

# The example application, whole and around a script, a procedure named without "()" and an
# unresolved script, following callers, callees or both; and golden cases with procedures in
# several scripts.
set(example_dir ${PROJECT_SOURCE_DIR}/examples/app)
set(example_work ${dot_work}/example)
file(MAKE_DIRECTORY ${example_work})
file(WRITE ${example_work}/args "main\n")
set(dot_focus_cases
    "example|--focus=orders|--depth=1"
    "example|--focus=main"
    "example|--focus=total|--depth=3"
    "example|--focus=archive|--depth=0"
    "example|--focus=tools"
    "example|--focus=orders|--direction=callees"
    "example|--focus=tools|--direction=callers|--depth=1"
    "example|--focus=total|--direction=callers|--depth=9"
    "example|--focus=reports|--direction=both|--depth=1"
    "follow-libraries|--focus=Fmt()|--depth=1"
    "follow-libraries|--focus=main|--direction=callees|--depth=1"
    "procedure-in-two-scripts|--focus=main|--depth=5"
    "procedure-in-two-scripts|--focus=main|--depth=5|--direction=callers")
add_test(NAME dot.example
         COMMAND bash -c "rm -rf '${example_work}/case' && cp -a '${example_dir}' '${example_work}/case' && cp '${example_work}/args' '${example_work}/case/' && bash '${dot_check}' '$<TARGET_FILE:kobril>' '${KOBRIL_DOT}' '${example_work}/case' '${example_work}/run'")
foreach(focus_case IN LISTS dot_focus_cases)
    string(REPLACE "|" ";" focus_args "${focus_case}")
    list(POP_FRONT focus_args case_name)
    string(REGEX REPLACE "[^A-Za-z0-9]+" "_" test_name "${focus_case}")
    if(case_name STREQUAL "example")
        set(focus_setup "rm -rf '${example_work}/${test_name}' && cp -a '${example_dir}' '${example_work}/${test_name}' && cp '${example_work}/args' '${example_work}/${test_name}/' && ")
        set(focus_dir ${example_work}/${test_name})
    else()
        set(focus_setup "")
        set(focus_dir ${CMAKE_CURRENT_LIST_DIR}/../golden/${case_name})
    endif()
    list(JOIN focus_args "' '" quoted_args)
    add_test(NAME dot.focus.${test_name}
             COMMAND bash -c "${focus_setup}bash '${dot_check}' '$<TARGET_FILE:kobril>' '${KOBRIL_DOT}' '${focus_dir}' '${dot_work}/focus' '${quoted_args}'")
endforeach()

# Names Graphviz would reject or misread: longer than its quoted strings take, in ASCII and
# in bytes that decode to three UTF-8 bytes each, cut alike; and entities.
add_test(NAME dot.long-and-entity-names
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/dot_long_names.sh $<TARGET_FILE:kobril>
                 ${KOBRIL_DOT} ${dot_work}/long-names)

add_test(NAME dot.hostile-names
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/dot_hostile.sh $<TARGET_FILE:kobril> ${KOBRIL_DOT}
                 ${dot_work}/hostile)

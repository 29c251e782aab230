# The language server driven by a real client: Neovim's, headless.
find_program(KOBRIL_LSP_NVIM nvim)
if(KOBRIL_LSP_NVIM)
    add_test(NAME lsp.neovim
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/lsp/check_neovim.sh $<TARGET_FILE:kobril>
                     ${KOBRIL_LSP_NVIM} ${CMAKE_CURRENT_BINARY_DIR}/lsp-neovim-work)
    set_tests_properties(lsp.neovim PROPERTIES FAIL_REGULAR_EXPRESSION "FAIL:")
    # The README's Neovim 0.7 configuration as written: a rename and quick fixes applied.
    add_test(NAME lsp.neovim_editing
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/lsp/check_neovim_editing.sh
                     $<TARGET_FILE:kobril> ${KOBRIL_LSP_NVIM} ${PROJECT_SOURCE_DIR}/README.md
                     ${CMAKE_CURRENT_BINARY_DIR}/lsp-neovim-editing-work)
    set_tests_properties(lsp.neovim_editing PROPERTIES FAIL_REGULAR_EXPRESSION "FAIL:")
    # The same, with the README's command for code lens: a lens run, a document link followed.
    add_test(NAME lsp.neovim_lens
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/lsp/check_neovim_editing.sh
                     $<TARGET_FILE:kobril> ${KOBRIL_LSP_NVIM} ${PROJECT_SOURCE_DIR}/README.md
                     ${CMAKE_CURRENT_BINARY_DIR}/lsp-neovim-lens-work check_neovim_lens.lua)
    set_tests_properties(lsp.neovim_lens PROPERTIES FAIL_REGULAR_EXPRESSION "FAIL:")
else()
    # Missing client: the test fails and says why, rather than vanishing from the run.
    add_test(NAME lsp.neovim COMMAND ${CMAKE_COMMAND} -E echo "nvim not found: install neovim to check the language server")
    set_tests_properties(lsp.neovim PROPERTIES FAIL_REGULAR_EXPRESSION "not found")
endif()

# The server as a process: bad messages answered or said on standard error, nothing but the
# protocol on standard output, the exit status.
find_program(KOBRIL_LSP_PYTHON3 python3)
if(KOBRIL_LSP_PYTHON3)
    add_test(NAME lsp.stdio
             COMMAND ${KOBRIL_LSP_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/lsp/check_stdio.py
                     $<TARGET_FILE:kobril> ${CMAKE_CURRENT_SOURCE_DIR}/lsp/app)
    # Pull diagnostics by a raw client over a generated application of 3,000 scripts.
    add_test(NAME lsp.pull
             COMMAND ${KOBRIL_LSP_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/lsp/check_pull.py
                     $<TARGET_FILE:kobril> ${CMAKE_CURRENT_BINARY_DIR}/lsp-pull-work)
else()
    add_test(NAME lsp.stdio COMMAND ${CMAKE_COMMAND} -E echo "python3 not found: install it to check the language server")
    set_tests_properties(lsp.stdio PROPERTIES FAIL_REGULAR_EXPRESSION "not found")
endif()

# Emacs' eglot with the configuration the README gives: definition, references, diagnostics.
find_program(KOBRIL_LSP_EMACS emacs)
if(KOBRIL_LSP_EMACS)
    add_test(NAME lsp.eglot
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/lsp/check_eglot.sh $<TARGET_FILE:kobril>
                     ${KOBRIL_LSP_EMACS} ${PROJECT_SOURCE_DIR}/README.md
                     ${CMAKE_CURRENT_BINARY_DIR}/lsp-eglot-work)
    set_tests_properties(lsp.eglot PROPERTIES FAIL_REGULAR_EXPRESSION "FAIL:")
    # The same configuration: a rename and a quick fix applied by eglot.
    add_test(NAME lsp.eglot_editing
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/lsp/check_eglot.sh $<TARGET_FILE:kobril>
                     ${KOBRIL_LSP_EMACS} ${PROJECT_SOURCE_DIR}/README.md
                     ${CMAKE_CURRENT_BINARY_DIR}/lsp-eglot-editing-work check_eglot_editing.el)
    set_tests_properties(lsp.eglot_editing PROPERTIES FAIL_REGULAR_EXPRESSION "FAIL:")
else()
    add_test(NAME lsp.eglot COMMAND ${CMAKE_COMMAND} -E echo "emacs not found: install emacs-nox and elpa-eglot to check the language server")
    set_tests_properties(lsp.eglot PROPERTIES FAIL_REGULAR_EXPRESSION "not found")
endif()

# Vim with ALE and the README's configuration for it: diagnostics and definition.
find_program(KOBRIL_LSP_VIM vim)
if(KOBRIL_LSP_VIM AND EXISTS /usr/share/vim-ale/plugin/ale.vim)
    add_test(NAME lsp.ale
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/lsp/check_ale.sh $<TARGET_FILE:kobril>
                     ${KOBRIL_LSP_VIM} ${PROJECT_SOURCE_DIR}/README.md
                     ${CMAKE_CURRENT_BINARY_DIR}/lsp-ale-work)
    set_tests_properties(lsp.ale PROPERTIES FAIL_REGULAR_EXPRESSION "FAIL:")
else()
    add_test(NAME lsp.ale COMMAND ${CMAKE_COMMAND} -E echo "vim or ALE not found: install vim and vim-ale to check the language server")
    set_tests_properties(lsp.ale PROPERTIES FAIL_REGULAR_EXPRESSION "not found")
endif()

# Each editor, with the README's configuration for it, on a generated application of 3,000
# scripts: the open script's diagnostics and first definition come, and their times are printed.
foreach(editor neovim eglot ale)
    if(editor STREQUAL "neovim")
        set(program ${KOBRIL_LSP_NVIM})
    elseif(editor STREQUAL "eglot")
        set(program ${KOBRIL_LSP_EMACS})
    else()
        set(program ${KOBRIL_LSP_VIM})
        if(NOT EXISTS /usr/share/vim-ale/plugin/ale.vim)
            set(program "")
        endif()
    endif()
    if(program AND KOBRIL_LSP_PYTHON3)
        add_test(NAME lsp.large_${editor}
                 COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/lsp/check_large.sh ${editor}
                         $<TARGET_FILE:kobril> ${program} ${PROJECT_SOURCE_DIR}/README.md
                         ${CMAKE_CURRENT_BINARY_DIR}/lsp-large-${editor}-work)
        set_tests_properties(lsp.large_${editor} PROPERTIES FAIL_REGULAR_EXPRESSION "FAIL:")
    else()
        add_test(NAME lsp.large_${editor} COMMAND ${CMAKE_COMMAND} -E echo "${editor} not found: install it to check the language server")
        set_tests_properties(lsp.large_${editor} PROPERTIES FAIL_REGULAR_EXPRESSION "not found")
    endif()
endforeach()

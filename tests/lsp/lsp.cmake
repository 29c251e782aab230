# The language server driven by a real client: Neovim's, headless.
find_program(KOBRIL_LSP_NVIM nvim)
if(KOBRIL_LSP_NVIM)
    add_test(NAME lsp.neovim
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/lsp/check_neovim.sh $<TARGET_FILE:kobril>
                     ${KOBRIL_LSP_NVIM} ${CMAKE_CURRENT_BINARY_DIR}/lsp-neovim-work)
    set_tests_properties(lsp.neovim PROPERTIES FAIL_REGULAR_EXPRESSION "FAIL:")
else()
    # Missing client: the test fails and says why, rather than vanishing from the run.
    add_test(NAME lsp.neovim COMMAND ${CMAKE_COMMAND} -E echo "nvim not found: install neovim to check the language server")
    set_tests_properties(lsp.neovim PROPERTIES FAIL_REGULAR_EXPRESSION "not found")
endif()

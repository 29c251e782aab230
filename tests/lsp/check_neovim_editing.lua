-- With the README's Neovim 0.7 configuration only: opening a script starts the server and
-- attaches it; a rename and two quick fixes are applied by Neovim's own client, and the
-- buffers and files checked. WORK names the copy of the fixture.
local root = os.getenv('WORK')
local failures = 0

local function check(ok, what, got)
    if not ok then
        failures = failures + 1
        io.stderr:write('FAIL: ' .. what .. (got ~= nil and (': ' .. vim.inspect(got)) or '') .. '\n')
    else
        io.stderr:write('ok: ' .. what .. '\n')
    end
end

local function uri(file) return vim.uri_from_fname(root .. '/' .. file) end
local function lines_of(file)
    return vim.api.nvim_buf_get_lines(vim.fn.bufnr(root .. '/' .. file), 0, -1, false)
end

vim.cmd('edit ' .. root .. '/main.sc')
local main = vim.api.nvim_get_current_buf()
check(vim.bo[main].filetype == 'kobril', 'the README sets the filetype', vim.bo[main].filetype)
local client
check(vim.wait(10000, function()
    client = vim.lsp.get_active_clients()[1]
    return client ~= nil and client.initialized and vim.lsp.buf_is_attached(main, client.id)
end), 'the README starts the server and attaches the script')
if client == nil then
    vim.cmd('cquit 1')
end
check(client.config.root_dir == root, 'rooted at the first script\'s folder', client.config.root_dir)

local function ask(method, params)
    local answers = vim.lsp.buf_request_sync(main, method, params, 10000)
    return answers and answers[client.id]
end

local function at(file, line, character)
    return { textDocument = { uri = uri(file) }, position = { line = line, character = character } }
end

-- Refused where no name stands, with the reason for the user.
local refused = ask('textDocument/prepareRename', at('main.sc', 0, 4))
local refusal = refused and (refused.err or refused.error)
check(refusal and refusal.message:find('comment', 1, true),
    'prepareRename refuses a comment with its reason', refused)

-- Helper(), renamed at its call in main.sc, in every script, by Neovim's own rename.
vim.api.nvim_win_set_cursor(0, { 4, 3 })
vim.lsp.buf.rename('SetUp')
check(vim.wait(10000, function() return lines_of('main.sc')[4] == '  SetUp()' end),
    'the rename edits the call in main.sc', lines_of('main.sc'))
check(vim.wait(5000, function()
    return lines_of('lib.sc')[1] == 'PROC SetUp()' and lines_of('menu.sc')[2] == 'SetUp()'
end), 'and the definition and the call in the other scripts', { lines_of('lib.sc'), lines_of('menu.sc') })
check(lines_of('main.sc')[1] == '; The entry of the fixture', 'and nothing else', lines_of('main.sc'))

-- The quick fixes, applied as Neovim applies a workspace edit.
local function fix(file, line, title)
    local answer = ask('textDocument/codeAction', {
        textDocument = { uri = uri(file) },
        range = { start = { line = line, character = 0 }, ['end'] = { line = line, character = 0 } },
        context = { diagnostics = {} },
    })
    for _, action in ipairs(answer and answer.result or {}) do
        if action.title:find(title, 1, true) then
            vim.lsp.util.apply_workspace_edit(action.edit, client.offset_encoding)
            return true
        end
    end
    check(false, 'a quick fix "' .. title .. '" on ' .. file .. ' line ' .. line, answer)
    return false
end
if fix('main.sc', 7, 'Create the script file gone.sc') then
    check(vim.fn.filereadable(root .. '/gone.sc') == 1 and vim.fn.getfsize(root .. '/gone.sc') == 0,
        'the quick fix makes the missing script, empty')
end
vim.cmd('edit ' .. root .. '/lib.sc')
local lib = vim.api.nvim_get_current_buf()
vim.lsp.buf_attach_client(lib, client.id)
if fix('lib.sc', 1, 'Define PROC Nowhere()') then
    local got = lines_of('lib.sc')
    check(got[#got - 1] == 'PROC Nowhere()' and got[#got] == 'ENDPROC',
        'the quick fix defines the missing procedure at the end of its script', got)
end

-- A script renamed at its literal: the literal and the file.
vim.cmd('buffer ' .. main)
vim.api.nvim_win_set_cursor(0, { 5, 9 })
vim.lsp.buf.rename('Screens')
check(vim.wait(10000, function() return lines_of('main.sc')[5] == '  PLAY "Screens"' end),
    'a script renamed at its literal', lines_of('main.sc'))
check(vim.wait(5000, function()
    return vim.fn.filereadable(root .. '/Screens.sc') == 1 and vim.fn.filereadable(root .. '/menu.sc') == 0
end), 'and its file with it')

vim.lsp.stop_client(client.id)
vim.wait(5000, function() return vim.lsp.get_client_by_id(client.id) == nil end)
if failures > 0 then
    io.stderr:write(failures .. ' checks failed\n')
    vim.cmd('cquit 1')
end
vim.cmd('qall!')

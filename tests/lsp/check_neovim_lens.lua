-- With the README's Neovim 0.7 configuration and its kobril.showCallers command: the code lens
-- of a library shown by Neovim's own client, one run to the quickfix list of the callers, and a
-- document link's target opened. WORK names the copy of the fixture.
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

vim.cmd('edit ' .. root .. '/lib.sc')
local lib = vim.api.nvim_get_current_buf()
local client
check(vim.wait(10000, function()
    client = vim.lsp.get_active_clients()[1]
    return client ~= nil and client.initialized and vim.lsp.buf_is_attached(lib, client.id)
end), 'the README starts the server and attaches the library')
if client == nil then
    vim.cmd('cquit 1')
end

-- Neovim's own code lens: fetched, shown, and run on the PROC line of Helper.
vim.lsp.codelens.refresh()
local lenses
check(vim.wait(10000, function()
    lenses = vim.lsp.codelens.get(lib)
    return lenses ~= nil and #lenses >= 3
end), 'Neovim gets the lenses of the script and its two PROCs', lenses)
local titles = {}
for _, lens in ipairs(lenses or {}) do
    titles[lens.range.start.line .. ':' .. lens.range.start.character] = lens.command and lens.command.title
end
check(titles['0:0'] == 'called by 1' and titles['0:5'] == 'called by 2' and titles['3:5'] == 'dead',
    'the script is read once, Helper called twice, Unused dead', titles)

-- Two lenses share the first line: Neovim asks which, and the one of Helper is chosen.
vim.ui.select = function(options, _, on_choice)
    for i, option in ipairs(options) do
        if option.lens.range.start.character == 5 then
            return on_choice(option, i)
        end
    end
    on_choice(nil)
end
vim.api.nvim_win_set_cursor(0, { 1, 6 })
vim.fn.setqflist({}, 'r')
vim.lsp.codelens.run()
local items
check(vim.wait(10000, function()
    items = vim.fn.getqflist()
    return #items == 2
end), 'running the lens on Helper lists its two callers', items)
local callers = {}
for _, item in ipairs(items or {}) do
    table.insert(callers, vim.fn.fnamemodify(vim.fn.bufname(item.bufnr), ':t') .. ':' .. item.lnum)
end
table.sort(callers)
check(vim.deep_equal(callers, { 'main.sc:4', 'menu.sc:2' }), 'at their calls', callers)

-- The link of the PLAY literal in main.sc, followed as a client follows one: its target opened.
vim.cmd('edit ' .. root .. '/main.sc')
local main = vim.api.nvim_get_current_buf()
vim.wait(5000, function() return vim.lsp.buf_is_attached(main, client.id) end)
local answers = vim.lsp.buf_request_sync(main, 'textDocument/documentLink',
    { textDocument = { uri = vim.uri_from_bufnr(main) } }, 10000)
local links = answers and answers[client.id] and answers[client.id].result or {}
local target
for _, link in ipairs(links) do
    if link.range.start.line == 4 then
        target = link.target
    end
end
check(target ~= nil, 'the PLAY "menu" literal links to a file', links)
if target then
    vim.cmd('edit ' .. vim.fn.fnameescape(vim.uri_to_fname(target)))
    check(vim.api.nvim_buf_get_lines(0, 1, 2, false)[1] == 'Helper()', 'and following it opens menu.sc',
        vim.api.nvim_buf_get_name(0))
end
check(#links == 2, 'the AUTOLIB and the PLAY link, not PLAY "gone"', links)

vim.cmd(failures == 0 and 'qall!' or 'cquit 1')

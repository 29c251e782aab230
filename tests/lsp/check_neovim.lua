-- Drives `kobril lsp` from Neovim's own client, headless, over a copy of the fixture in
-- tests/lsp/app: KOBRIL names the program, WORK the copy. Quits with status 1 on the first
-- check that fails.
local kobril = os.getenv('KOBRIL')
local root = os.getenv('WORK')
local failures = 0

local function check(ok, what, got)
    if not ok then
        failures = failures + 1
        io.stderr:write('FAIL: ' .. what .. (got and (': ' .. vim.inspect(got)) or '') .. '\n')
    else
        io.stderr:write('ok: ' .. what .. '\n')
    end
end

local function uri(file) return vim.uri_from_fname(root .. '/' .. file) end

local published = {}
local client_id = vim.lsp.start_client({
    name = 'kobril',
    cmd = { kobril, 'lsp' },
    root_dir = root,
    -- Every file's diagnostics pushed, not the open documents' alone.
    init_options = { diagnostics = 'all' },
    flags = { debounce_text_changes = 0 },
    handlers = {
        ['textDocument/publishDiagnostics'] = function(err, result, ctx, config)
            published[result.uri] = result.diagnostics
            vim.lsp.diagnostic.on_publish_diagnostics(err, result, ctx, config)
        end,
    },
})
check(client_id ~= nil, 'the client starts the server')

vim.cmd('edit ' .. root .. '/main.sc')
local main = vim.api.nvim_get_current_buf()
vim.lsp.buf_attach_client(main, client_id)
check(vim.wait(10000, function()
    local client = vim.lsp.get_client_by_id(client_id)
    return client ~= nil and client.initialized
end), 'the server answers initialize')

-- One request to the server, its result or nil.
local function ask(method, params, bufnr)
    local answers = vim.lsp.buf_request_sync(bufnr or main, method, params, 10000)
    local answer = answers and answers[client_id]
    if answer == nil or answer.err then
        check(false, method .. ' answered', answer)
        return nil
    end
    return answer.result
end

local function at(file, line, character)
    return { textDocument = { uri = uri(file) }, position = { line = line, character = character } }
end

local function places(locations)
    local got = {}
    for _, l in ipairs(locations or {}) do
        table.insert(got, vim.fn.fnamemodify(vim.uri_to_fname(l.uri), ':t') .. ':' ..
            l.range.start.line .. ':' .. l.range.start.character)
    end
    table.sort(got)
    return table.concat(got, ' ')
end

-- main.sc: line 3 is "  Helper()", line 4 '  PLAY "menu"'.
local definition = ask('textDocument/definition', at('main.sc', 3, 4))
check(places(definition) == 'lib.sc:0:5', 'definition of Helper() is its PROC line', definition)
definition = ask('textDocument/definition', at('main.sc', 4, 9))
check(places(definition) == 'menu.sc:0:0', 'definition of "menu" is its file', definition)

local params = at('main.sc', 3, 4)
params.context = { includeDeclaration = false }
local references = ask('textDocument/references', params)
check(places(references) == 'main.sc:3:2 menu.sc:1:0', 'references of Helper()', references)

local items = ask('textDocument/prepareCallHierarchy', at('main.sc', 3, 4))
check(items and #items == 1 and items[1].name == 'Helper', 'call hierarchy item', items)
if items and items[1] then
    local incoming = ask('callHierarchy/incomingCalls', { item = items[1] })
    local callers = {}
    for _, call in ipairs(incoming or {}) do
        table.insert(callers, call.from.name .. '@' .. call.fromRanges[1].start.line)
    end
    table.sort(callers)
    check(table.concat(callers, ' ') == 'Start@3 menu@1', 'incoming calls with their ranges', incoming)
    local start = ask('textDocument/prepareCallHierarchy', at('main.sc', 2, 6))
    local outgoing = ask('callHierarchy/outgoingCalls', { item = start[1] })
    local callees = {}
    for _, call in ipairs(outgoing or {}) do
        table.insert(callees, call.to.name .. '@' .. call.fromRanges[1].start.line)
    end
    check(table.concat(callees, ' ') == 'Helper@3 menu@4', 'outgoing calls with their ranges', outgoing)
end

local hover = ask('textDocument/hover', at('main.sc', 3, 4))
local text = hover and hover.contents and hover.contents.value or ''
check(text:find('procedure', 1, true) and text:find('lib.sc', 1, true) and
    text:find('called by 2', 1, true), 'hover says what, where and how many', hover)

local symbols = ask('textDocument/documentSymbol', { textDocument = { uri = uri('main.sc') } })
check(symbols and #symbols == 1 and symbols[1].name == 'Start' and
    symbols[1].range.start.line == 2 and symbols[1].range['end'].line == 5,
    'document symbols: Start from PROC to ENDPROC', symbols)
local found = ask('workspace/symbol', { query = 'USED' })
check(found and #found == 1 and found[1].name == 'Unused', 'workspace symbol without regard to case', found)

check(vim.wait(10000, function() return published[uri('main.sc')] ~= nil end), 'diagnostics published')
local severities = {}
for _, d in ipairs(published[uri('main.sc')] or {}) do
    table.insert(severities, d.range.start.line .. ':' .. d.severity)
end
table.sort(severities)
check(table.concat(severities, ' ') == '7:2 8:1', 'an unresolved script warned, a problem an error', published)
local in_lib = published[uri('lib.sc')] or {}
local warned, hinted = false, false
for _, d in ipairs(in_lib) do
    warned = warned or (d.severity == 2 and d.message:find('Nowhere', 1, true) ~= nil)
    hinted = hinted or (d.severity == 4 and d.tags and d.tags[1] == 1 and
        d.range.start.line == 3 and d.range['end'].line == 4)
end
check(warned, 'a call of an undefined procedure warned', in_lib)
check(hinted, 'the dead Unused() a hint marked unnecessary, PROC to ENDPROC', in_lib)
check(#vim.diagnostic.get(main) == 2, 'the editor shows the diagnostics', vim.diagnostic.get(main))

-- An unsaved edit: a call added at the end of main.sc.
vim.api.nvim_buf_set_lines(main, -1, -1, false, { 'Helper()' })
references = ask('textDocument/references', params)
check(places(references) == 'main.sc:3:2 main.sc:9:0 menu.sc:1:0', 'references follow the unsaved text', references)
local disk = vim.fn.readfile(root .. '/main.sc')
check(#disk == 9, 'the file on disk is unchanged', #disk)

vim.lsp.stop_client(client_id)
vim.wait(5000, function() return vim.lsp.get_client_by_id(client_id) == nil end)
vim.cmd('bwipeout! ' .. main)

-- The rest of the application: a script of a subfolder and one reached only through the
-- additional scripts file, the root found upward from the subfolder as the README's snippet
-- finds it, a file made on disk behind the editor's back, a cancelled request.
vim.fn.mkdir(root .. '/forms', 'p')
vim.fn.writefile({ 'x = 1', 'Helper()' }, root .. '/forms/custform.sc')
vim.fn.writefile({ 'PROC Extra()', '  Helper()', 'ENDPROC' }, root .. '/extra.sc')
vim.fn.writefile({ 'extra', 'forms/custform' }, root .. '/extra.lst')
local form = root .. '/forms/custform.sc'
local found_root = vim.fn.fnamemodify(vim.fn.findfile('main.sc', vim.fn.fnamemodify(form, ':h') .. ';'), ':p:h')
check(found_root == root, 'the root found upward from the subfolder', found_root)
published = {}
client_id = vim.lsp.start_client({
    name = 'kobril',
    cmd = { kobril, 'lsp' },
    root_dir = found_root,
    init_options = { scriptsFile = 'extra.lst' },
    flags = { debounce_text_changes = 0 },
    handlers = {
        ['textDocument/publishDiagnostics'] = function(err, result, ctx, config)
            published[result.uri] = result.diagnostics
            vim.lsp.diagnostic.on_publish_diagnostics(err, result, ctx, config)
        end,
    },
})
vim.cmd('edit ' .. form)
main = vim.api.nvim_get_current_buf()
vim.lsp.buf_attach_client(main, client_id)
check(vim.wait(10000, function()
    local client = vim.lsp.get_client_by_id(client_id)
    return client ~= nil and client.initialized
end), 'a second server answers initialize')
definition = ask('textDocument/definition', at('forms/custform.sc', 1, 1))
check(places(definition) == 'lib.sc:0:5', 'a subfolder script reaches the root\'s procedures', definition)
symbols = ask('textDocument/documentSymbol', { textDocument = { uri = uri('extra.sc') } })
check(symbols and #symbols == 1 and symbols[1].name == 'Extra',
    'a script of the additional scripts file has its symbols', symbols)
definition = ask('textDocument/definition', at('extra.sc', 1, 3))
check(places(definition) == 'lib.sc:0:5', 'and its calls resolve', definition)
-- By default only the open document's diagnostics are pushed.
check(vim.wait(10000, function() return published[uri('forms/custform.sc')] ~= nil end),
    'diagnostics of the open document published')
check(published[uri('main.sc')] == nil, 'and of no other file', published)
local nowhere = false
for _, d in ipairs(published[uri('forms/custform.sc')] or {}) do
    nowhere = nowhere or d.message:find('defined nowhere', 1, true) ~= nil
end
check(not nowhere, 'no procedure of the application said to be defined nowhere', published)

-- Made on disk, not in the editor: the server sees it by the files' times.
vim.fn.writefile({ 'PROC Gone()', 'ENDPROC' }, root .. '/gone.sc')
definition = ask('textDocument/definition', at('main.sc', 7, 7))
check(places(definition) == 'gone.sc:0:0', 'a file made on disk is seen', definition)

-- Cancelled while it waits for the model of an edit: the client hears nothing but the
-- cancellation (which it keeps to itself), and the server goes on. The edit also names a
-- script, which a new analysis reads: an edit of calls alone is made in the model at once,
-- before the cancellation can come.
local client = vim.lsp.get_client_by_id(client_id)
vim.api.nvim_buf_set_lines(main, -1, -1, false, { 'Helper()', 'PLAY "later"' })
local answered = false
local sent, request_id = client.request('workspace/symbol', { query = 'e' },
    function() answered = true end, main)
check(sent, 'a request sent to be cancelled')
client.cancel_request(request_id)
vim.wait(1000, function() return answered end)
check(not answered, 'a cancelled request is not answered with a result')
references = ask('textDocument/references', at('lib.sc', 0, 6))
check(places(references) == 'custform.sc:1:0 custform.sc:2:0 extra.sc:1:2 main.sc:3:2 menu.sc:1:0',
    'the server answers after a cancellation, from the edited text', references)

vim.lsp.stop_client(client_id)
vim.wait(5000, function() return vim.lsp.get_client_by_id(client_id) == nil end)
if failures > 0 then
    io.stderr:write(failures .. ' checks failed\n')
    vim.cmd('cquit 1')
end
vim.cmd('qall!')

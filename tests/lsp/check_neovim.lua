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
if failures > 0 then
    io.stderr:write(failures .. ' checks failed\n')
    vim.cmd('cquit 1')
end
vim.cmd('qall!')

-- Run by check_large.sh with the README's Neovim 0.7 configuration: opens SCRIPT of APP and
-- times its diagnostics and its first definition from the opening. Writes to RESULTS.
local app, script = os.getenv('APP'), os.getenv('SCRIPT')
local checks = os.getenv('CHECKS') == '1'
local results = {}
local function say(line) table.insert(results, line) end
local function check(ok, what, got)
    say((ok and 'ok: ' or 'FAIL: ') .. what .. ((not ok and got ~= nil) and (': ' .. vim.inspect(got)) or ''))
end

local file = app .. '/' .. script
local uri = vim.uri_from_fname(file)
local diagnostics_at, diagnostics
local publish = vim.lsp.handlers['textDocument/publishDiagnostics']
vim.lsp.handlers['textDocument/publishDiagnostics'] = function(err, result, ctx, config)
    if result.uri == uri and diagnostics_at == nil then
        diagnostics_at = vim.loop.hrtime()
        diagnostics = result.diagnostics
    end
    return publish(err, result, ctx, config)
end

local opened = vim.loop.hrtime()
vim.cmd('edit ' .. file)
local buffer = vim.api.nvim_get_current_buf()
local client
vim.wait(60000, function()
    client = vim.lsp.get_active_clients()[1]
    return client ~= nil and client.initialized and vim.lsp.buf_is_attached(buffer, client.id)
end, 10)
check(client ~= nil, 'the README starts the server')
-- The first call of the script: a word at the start of a line, then "(".
local line, character = 0, 0
for number, text in ipairs(vim.api.nvim_buf_get_lines(buffer, 0, -1, false)) do
    local indent, word = text:match('^(%s*)([%a_][%w_]*)%(')
    if word then
        line, character = number - 1, #indent + 1
        break
    end
end
local definition_at, definition
if client ~= nil then
    client.request('textDocument/definition',
        { textDocument = { uri = uri }, position = { line = line, character = character } },
        function(err, result)
            definition_at = vim.loop.hrtime()
            definition = result
        end, buffer)
end
vim.wait(60000, function() return diagnostics_at ~= nil and definition_at ~= nil end, 10)
local function ms(at) return at and string.format('%d ms', (at - opened) / 1e6) or 'none' end
say('time: Neovim, ' .. script .. ': diagnostics ' .. ms(diagnostics_at) ..
    ', first definition ' .. ms(definition_at) .. ' after the opening')
check(diagnostics ~= nil, 'the open script\'s diagnostics come')
check(definition ~= nil and #definition > 0, 'its first definition comes', definition)
if checks then
    check(diagnostics ~= nil and #diagnostics > 0, 'and hold its problems', diagnostics)
    local unreached = false
    for _, d in ipairs(diagnostics or {}) do
        unreached = unreached or d.message:find('reaches this file', 1, true) ~= nil
    end
    check(not unreached, 'the script of the additional scripts file is reached', diagnostics)
end
vim.fn.writefile(results, os.getenv('RESULTS'))
vim.cmd('qall!')

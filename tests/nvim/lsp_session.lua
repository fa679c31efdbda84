-- A session of Neovim's own LSP client with `registry_tool lsp` on a faulty registry document:
-- the diagnostics that Neovim holds, formatting through the client, a code action applied through
-- the client's edit machinery, a hover, and the end of the session. Every step waits on its event
-- (vim.wait with a condition), never for a fixed time.
--
-- Run as `nvim --headless --clean -c 'luafile lsp_session.lua'` with the environment:
--   REGISTRY_TOOL  the built registry_tool     ROSTER    the roster to hold the document against
--   DOCUMENT       a copy of the faulty fixture FORMATTED what `registry_tool format` makes of it
--   RESULT         where the outcome goes: one line per step, `ok ...` or `fail ...`, then `done`
local result = assert(io.open(os.getenv('RESULT'), 'w'))
local failed = false
local timeout = 60000 -- generous for sanitizer builds on a busy machine; each wait ends at its event

local function say(line)
  result:write(line, '\n')
  result:flush()
end

local function check(condition, what)
  if condition then
    say('ok ' .. what)
  else
    failed = true
    say('fail ' .. what)
  end
  return condition
end

local function finish()
  say(failed and 'failed' or 'done')
  result:close()
  vim.cmd(failed and 'cquit 1' or 'qall!')
end

local exit_code = nil
local client_id = vim.lsp.start_client({
  name = 'registry_tool',
  cmd = { os.getenv('REGISTRY_TOOL'), 'lsp', '--roster', os.getenv('ROSTER') },
  root_dir = vim.fn.fnamemodify(os.getenv('DOCUMENT'), ':h'),
  on_exit = function(code) exit_code = code end,
})
if not check(client_id ~= nil, 'the client starts the server') then return finish() end

vim.cmd('edit ' .. vim.fn.fnameescape(os.getenv('DOCUMENT')))
local bufnr = vim.api.nvim_get_current_buf()
vim.lsp.buf_attach_client(bufnr, client_id)

local function find(diagnostics, code)
  for _, d in ipairs(diagnostics) do
    if d.code == code then return d end
  end
  return nil
end

-- Diagnostics: rule codes, severities, and places. Neovim 0.7 speaks UTF-16 and keeps byte columns:
-- line 24's address stands after `é`, `ü`, `ß` and an emoji, at bytes 38 to 48 of the line.
check(vim.wait(timeout, function() return #vim.diagnostic.get(bufnr) > 0 end, 10), 'diagnostics arrive')
local diagnostics = vim.diagnostic.get(bufnr)
local address = find(diagnostics, 'address')
check(address ~= nil and address.lnum == 23 and address.col == 38 and address.end_lnum == 23 and
  address.end_col == 48, 'the address diagnostic stands on its bytes of the non-ASCII line')
check(address ~= nil and address.severity == vim.diagnostic.severity.ERROR, 'an error is an error')
local spaces = find(diagnostics, 'name-spaces')
check(spaces ~= nil and spaces.severity == vim.diagnostic.severity.WARN and spaces.lnum == 2 and spaces.col == 10 and
  spaces.end_col == 28, 'the name warning is a warning, on the bytes of the quoted name')
check(find(diagnostics, 'layout') ~= nil and find(diagnostics, 'failed-check') ~= nil, 'layout and failed check')
check(address ~= nil and address.source == 'registry_tool', 'the source')

-- Formatting through the client: the buffer becomes `format`'s output, and the layout fault goes.
vim.lsp.buf.formatting_sync(nil, timeout)
local formatted = {}
for line in io.lines(os.getenv('FORMATTED')) do table.insert(formatted, line) end
check(vim.deep_equal(vim.api.nvim_buf_get_lines(bufnr, 0, -1, false), formatted), 'the buffer is in the layout')
check(vim.wait(timeout, function() return find(vim.diagnostic.get(bufnr), 'layout') == nil end, 10),
  'the layout diagnostic goes once the formatted text is sent')

-- A code action: the name's quick fix (two spaces made one), applied by the client's own machinery.
local name_line = nil
for i, line in ipairs(vim.api.nvim_buf_get_lines(bufnr, 0, -1, false)) do
  if line:find('"name": "Grüße  Straße"', 1, true) then name_line = i - 1 end
end
check(name_line ~= nil, 'the formatted buffer holds the name')
local params = {
  textDocument = { uri = vim.uri_from_bufnr(bufnr) },
  range = { start = { line = name_line or 0, character = 12 }, ['end'] = { line = name_line or 0, character = 12 } },
  context = { diagnostics = {} },
}
local answers = vim.lsp.buf_request_sync(bufnr, 'textDocument/codeAction', params, timeout) or {}
local chosen = nil
for _, answer in pairs(answers) do
  for _, action in ipairs(answer.result or {}) do
    if action.kind == 'quickfix' and action.diagnostics and action.diagnostics[1].code == 'name-spaces' then
      chosen = action
    end
  end
end
if check(chosen ~= nil and chosen.edit ~= nil, 'a quick fix for the name') then
  vim.lsp.util.apply_workspace_edit(chosen.edit, 'utf-16')
  check(vim.api.nvim_buf_get_lines(bufnr, name_line, name_line + 1, false)[1]:find('"Grüße Straße"', 1, true) ~= nil,
    'the quick fix made the name right')
  check(vim.wait(timeout, function() return find(vim.diagnostic.get(bufnr), 'name-spaces') == nil end, 10),
    'the name warning goes')
end

-- A hover on the first entry: its name and its week, a line a day.
local hovers = vim.lsp.buf_request_sync(bufnr, 'textDocument/hover', {
  textDocument = { uri = vim.uri_from_bufnr(bufnr) }, position = { line = (name_line or 2) + 2, character = 5 },
}, timeout) or {}
local shown = ''
for _, answer in pairs(hovers) do
  if answer.result then shown = answer.result.contents.value end
end
check(shown:find('Grüße Straße', 1, true) and shown:find('Mon closed', 1, true) and
  shown:find('Tue 11:00-14:30, 17:30-23:00', 1, true) and shown:find('Sun no entry', 1, true), 'the hover shows the week')

-- The end: shutdown and exit, status 0.
vim.lsp.stop_client(client_id)
check(vim.wait(timeout, function() return exit_code ~= nil end, 10) and exit_code == 0, 'the server ends with status 0')
finish()

" Run by check_large.sh with the README's ALE configuration: opens $SCRIPT of $APP and times
" its diagnostics and its first definition from the opening. Writes to $RESULTS.
let s:results = []
function! s:Check(ok, what, got) abort
    call add(s:results, (a:ok ? 'ok: ' : 'FAIL: ') . a:what . (a:ok ? '' : ': ' . string(a:got)))
endfunction
function! s:Wait(condition, seconds) abort
    let l:start = reltime()
    while !eval(a:condition) && reltimefloat(reltime(l:start)) < a:seconds
        sleep 10m
    endwhile
    return eval(a:condition)
endfunction
function! s:Ms(at) abort
    return a:at < 0 ? 'none' : printf('%d ms', float2nr(a:at * 1000))
endfunction

let s:opened = reltime()
execute 'edit' fnameescape($APP . '/' . $SCRIPT)
let s:buffer = bufnr('')
let s:diagnostics_at = -1.0
if s:Wait('!empty(ale#engine#GetLoclist(s:buffer))', 60)
    let s:diagnostics_at = reltimefloat(reltime(s:opened))
endif
let s:diagnostics = copy(ale#engine#GetLoclist(s:buffer))
" The first call of the script: a word at the start of a line, then "(".
call cursor(1, 1)
let s:line = search('^\s*\h\w*(', 'cW')
call cursor(s:line, match(getline(s:line), '\S') + 2)
ALEGoToDefinition
let s:definition_at = -1.0
if s:Wait('bufnr("") != s:buffer', 60)
    let s:definition_at = reltimefloat(reltime(s:opened))
endif
call add(s:results, 'time: Vim ALE, ' . $SCRIPT . ': diagnostics ' . s:Ms(s:diagnostics_at)
    \ . ', first definition ' . s:Ms(s:definition_at) . ' after the opening')
call s:Check(s:diagnostics_at >= 0, 'the open script''s diagnostics come', s:diagnostics)
call s:Check(s:definition_at >= 0, 'its first definition comes', expand('%:t'))
if $CHECKS ==# '1'
    call s:Check(empty(filter(copy(s:diagnostics), 'v:val.text =~# "reaches this file"')),
        \ 'the script of the additional scripts file is reached', s:diagnostics)
endif
call writefile(s:results, $RESULTS)
qall!

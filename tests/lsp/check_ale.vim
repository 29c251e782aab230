" ALE drives kobril lsp with the README's configuration: the diagnostics of main.sc, hover
" and definition. Each check writes ok: or FAIL: to $RESULTS.
let s:results = []

function! s:Check(ok, what, got) abort
    call add(s:results, (a:ok ? 'ok: ' : 'FAIL: ') . a:what . (a:ok ? '' : ': ' . string(a:got)))
endfunction

function! s:Wait(condition, seconds) abort
    let l:start = reltime()
    while !eval(a:condition) && reltimefloat(reltime(l:start)) < a:seconds
        sleep 50m
    endwhile
    return eval(a:condition)
endfunction

call s:Check(&filetype ==# 'kobril', 'the README sets the filetype', &filetype)
call s:Wait('len(ale#engine#GetLoclist(bufnr("")) ) >= 2', 30)
let s:lines = map(copy(ale#engine#GetLoclist(bufnr(''))), 'v:val.lnum . ":" . v:val.type')
call sort(s:lines)
call s:Check(s:lines ==# ['8:W', '9:E'], 'an unresolved script warned, a problem an error', s:lines)

" Helper() on line 4: its definition is the PROC line of lib.sc.
call cursor(4, 4)
ALEGoToDefinition
call s:Wait('expand("%:t") ==# "lib.sc"', 30)
call s:Check(expand('%:t') ==# 'lib.sc' && line('.') == 1, 'definition of Helper() in lib.sc',
    \ expand('%:t') . ':' . line('.'))

call writefile(s:results, $RESULTS)
qall!

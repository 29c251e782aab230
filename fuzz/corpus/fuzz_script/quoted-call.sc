; Commented(x) PLAY "tools"
"Quoted(x) PLAY" Real(x)
PLAY "tools" ; Trailing(y)

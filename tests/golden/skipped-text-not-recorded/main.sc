; Hidden(x) is only a comment
MESSAGE "Quoted(x) is only a literal"
QUERY
   Orders | Summed(x) |
ENDQUERY
TEXT
   Typed(x) is only text; "PLAY" it
ENDTEXT
Shown(1) ; Trailing(x)
QUERY
   Lost(x)
   PLAY "menu"

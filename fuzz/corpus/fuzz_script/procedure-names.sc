PROC Init()
ENDPROC
PROC CLOSED Foo()
  Bar(1)
ENDPROC
PROC (
PROC ABCDEFGHIJKLMNOPQRSTUVWXYZabcd(x)
  abcdefghijklmnopqrstuvwxyzABCD (y)
ENDPROC
PLAY "menu"
PROC "menu"
PROC
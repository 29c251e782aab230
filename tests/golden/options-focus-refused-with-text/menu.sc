PROC Init()
  Total(1)
ENDPROC
PROC Total(x)
ENDPROC

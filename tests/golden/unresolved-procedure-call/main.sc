PROC Init()
   Total(x)
ENDPROC

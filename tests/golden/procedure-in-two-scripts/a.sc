PROC Init()
   Setup()
ENDPROC
Init()

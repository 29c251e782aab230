PROC Init()
   Init()
ENDPROC
PROC Setup()
ENDPROC

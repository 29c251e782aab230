; tools loaded by a READLIB list
PROC InitScreen()
ENDPROC
PROC ShowTitle()
ENDPROC

PROC Startup()
  READLIB "utillib" IMMEDIATE InitScreen, ShowTitle
  InitScreen()
ENDPROC
Startup()
READLIB "utillib" Unknown,
  initscreen

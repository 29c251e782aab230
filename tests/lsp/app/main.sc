; The entry of the fixture
AUTOLIB = "lib"
PROC Start()
  Helper()
  PLAY "menu"
ENDPROC
Start()
PLAY "gone"
PLAY name

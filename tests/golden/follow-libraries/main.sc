READLIB "tools" Fmt, Pad
AUTOLIB = "Tools"
PROC Start()
   READLIB "nolib"
   AUTOLIB = "gone"
   AUTOLIB = libdir + "mylib"
ENDPROC
Start()
Fmt(x)

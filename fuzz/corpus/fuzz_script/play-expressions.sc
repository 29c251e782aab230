PLAY dir + "menu"
PLAY "c:\\scripts\\" + name
x = 1
PLAY "dir\\" y
PLAY IMMEDIATE "tools"
PLAY IMMEDIATE "c:\\" "next"
PLAY ; a comment with Call(x)
READLIB "lib" IMMEDIATE P1, P2

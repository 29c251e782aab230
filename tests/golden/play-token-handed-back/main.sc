PLAY ; Fix(x) the 12" screen
PLAY "setup"
PLAY
READLIB "tools"
PLAY
READLIB "c:\\lib\\" Fmt

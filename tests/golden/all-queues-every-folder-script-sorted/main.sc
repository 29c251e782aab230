PLAY "Lib"

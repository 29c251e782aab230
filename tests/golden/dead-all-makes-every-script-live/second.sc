PLAY "lib"

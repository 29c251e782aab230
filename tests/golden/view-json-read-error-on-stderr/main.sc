PLAY "lib"

PLAY "nothing"

PLAY "tail"

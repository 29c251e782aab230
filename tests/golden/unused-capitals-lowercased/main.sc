PLAY "other"

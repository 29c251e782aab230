PLAY "a"
PLAY "b"
Setup()

; notePLAY "menu"
PLAY "other"
PLAY "tools"
AVeryLongProcedureNameIndeedToo()
PLAY "other"

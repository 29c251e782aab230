Fmt()

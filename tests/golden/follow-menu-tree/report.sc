Init()

Unreached(x)

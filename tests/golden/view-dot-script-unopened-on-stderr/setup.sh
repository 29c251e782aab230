# Named like a script, but a folder: queued, then refused at its turn.
mkdir menu.sc

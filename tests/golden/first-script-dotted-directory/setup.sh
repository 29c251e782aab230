# The folder kobril runs in; git keeps no empty folder.
mkdir work

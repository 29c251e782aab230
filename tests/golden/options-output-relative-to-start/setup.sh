# The folder kobril starts in; git keeps no empty folder.
mkdir start

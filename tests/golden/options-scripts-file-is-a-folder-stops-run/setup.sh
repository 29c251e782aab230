# Named like the scripts file, but a folder: no regular file to read.
mkdir extra.lst

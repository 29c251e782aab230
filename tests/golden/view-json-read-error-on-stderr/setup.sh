# A file that opens as a regular file and fails at its first read.
ln -s /proc/self/mem lib.sc

# A full disk under the output file.
ln -s /dev/full report.txt

# The log of an earlier run, which a refused command line must leave as it is.
printf 'earlier run\n' > Kobril.err

# The log of an earlier run, longer than this run's; made here because git ignores the name.
printf '>>an earlier run that read several scripts\n  1200 lines\n\n>>menu\n  40 lines\n\n' > Kobril.err

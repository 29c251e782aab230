# Eighteen scripts with 250-character names: main's calls run to 4518 characters, which
# stay on one line at width 32767 but would wrap if 70000 were cut to 16 bits (4464).
long=$(printf 'x%.0s' $(seq 1 244))
: > main.sc
for i in $(seq -w 1 18); do
    : > "long$i$long.sc"
    printf 'PLAY "long%s%s"\n' "$i" "$long" >> main.sc
done

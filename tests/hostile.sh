#!/usr/bin/env bash
# Large and hostile inputs, generated on the fly.
echo "no hostile cases yet"

#!/bin/sh
# Plays the system browser: records the URL it was asked to open and, as a
# browser would after a finished sign-in, opens the program's own link, twice.
echo "$1" >> "$E2E_OUT/browser-urls"
link="dodovuzov://auth?code=$E2E_CODE&state=$E2E_STATE"
"$E2E_PROGRAM" "$link"
echo "$?" >> "$E2E_OUT/second-exit"
sleep 1
"$E2E_PROGRAM" "$link"
echo "$?" >> "$E2E_OUT/second-exit"

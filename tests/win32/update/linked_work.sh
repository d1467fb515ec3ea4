#!/bin/sh
# Makes DIR/work with "sub" a link to DIR/elsewhere, for the archive test.
set -eu
rm -rf "$1"
mkdir -p "$1/work" "$1/elsewhere"
ln -s ../elsewhere "$1/work/sub"

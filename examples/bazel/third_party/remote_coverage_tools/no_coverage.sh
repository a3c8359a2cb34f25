#!/bin/sh
echo "coverage tools are not available in this offline example" >&2
exit 1

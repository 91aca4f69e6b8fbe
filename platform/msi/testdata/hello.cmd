#!/bin/sh
echo installed program ran
# Given a host file, the program keeps running until that file is gone.
while [ -n "$1" ] && [ -e "$1" ]; do sleep 0.05; done

#!/bin/sh
echo installed program ran

#!/bin/sh
# Stands in for the tax-number look-up program: notes its arguments, one a
# line, in $VATLIB_ARGS and writes a seven-line result into the file named
# by its third argument.
printf '%s\n' "$@" > "$VATLIB_ARGS"
printf 'FIRMA SPRAWDZONA SP Z O O\r\nODDZIAL POLNOC\r\n00-950\r\nWARSZAWA\r\nUL. DLUGA 7\r\nCZYNNY PODATNIK VAT\r\n\r\n' > "$3"

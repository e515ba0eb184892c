#!/bin/sh
# Stands in for the tax-number look-up program: notes its arguments, one a
# line, in $VATLIB_ARGS and writes a seven-line result into the file named
# by its third argument. The activity check (CZYNNY_NIP) adds its arguments
# to the notes and answers by the number: one ending in 0 is not an active
# payer, one beginning with 9 is not found (no result file).
if [ "$1" = CZYNNY_NIP ]; then
  printf '%s\n' "$@" >> "$VATLIB_ARGS"
  case "$2" in
    9*) exit 1 ;;
    *0) uwaga='NIE JEST CZYNNYM PODATNIKIEM VAT' ;;
    *) uwaga='CZYNNY PODATNIK VAT' ;;
  esac
  printf 'FIRMA\r\n\r\n\r\n\r\n\r\n%s\r\n\r\n' "$uwaga" > "$3"
  exit 0
fi
printf '%s\n' "$@" > "$VATLIB_ARGS"
printf 'FIRMA SPRAWDZONA SP Z O O\r\nODDZIAL POLNOC\r\n00-950\r\nWARSZAWA\r\nUL. DLUGA 7\r\nCZYNNY PODATNIK VAT\r\n\r\n' > "$3"

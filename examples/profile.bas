PRINT CHR$(27); "[1;32m"; "Vantrel demo host: bwBASIC"; CHR$(27); "[0m"
PRINT "Try:  RUN "; CHR$(34); "hello.bas"; CHR$(34); "   RUN "; CHR$(34); "shapes.bas"; CHR$(34)
PRINT "      RUN "; CHR$(34); "scroll.bas"; CHR$(34); "  RUN "; CHR$(34); "cursor.bas"; CHR$(34)
PRINT "LIST shows a loaded program, SYSTEM ends the host."

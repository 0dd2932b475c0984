/* The C side of the test programs' precompiled headers (see VemticHelpers.cmake). */
int vemtic_test_headers_c(void) { return 0; }

// The program that the test programs' precompiled header is made for (see VemticHelpers.cmake).
int main() { return 0; }

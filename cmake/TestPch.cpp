// Carries the tests' precompiled header; every test program reuses it.
int main() { return 0; }

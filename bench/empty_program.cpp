// The process-level baseline: a C++ program that does nothing, built with the suite's flags.
int main() {}

// The check suite's entry point (placeholder until the runner and the checks land).
int main() { return 0; }

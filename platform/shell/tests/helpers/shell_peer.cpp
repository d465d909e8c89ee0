// A second process for the shell family's multi-process tests.
int main() { return 0; }

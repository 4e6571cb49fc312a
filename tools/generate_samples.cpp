// Writes the sample LQX files.
int main() { return 0; }

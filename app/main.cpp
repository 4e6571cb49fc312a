// Vugra 3D desktop entry point.
int main() { return 1; }

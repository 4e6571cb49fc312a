// vugra3d-engine: the engine's command-line interface.
#include <iostream>
int main() {
  std::cerr << "vugra3d-engine: not built yet\n";
  return 2;
}

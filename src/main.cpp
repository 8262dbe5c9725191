#include <cstdio>

int main() {
  std::puts("dirview: the viewer is not built yet");
  return 0;
}

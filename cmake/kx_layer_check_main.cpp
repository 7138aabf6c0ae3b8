// The program of a layer check: it only links (cmake/VireluneTargets.cmake).
int main() { return 0; }

// The program's entry point: "velt [--data DIR] [--check] [argument]".
#include "startup/startup.h"

int main(int argc, char** argv) {
  return velt::program_main(argc, argv);
}

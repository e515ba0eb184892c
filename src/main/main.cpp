// The program's entry point: "velt [--data DIR] [--check] [argument]", and
// the tax files without the screen: "velt --jpk V7M|V7K|FA|MAG MM.YY [--data DIR]"
// and "velt --ksef [MM.YY] [--data DIR]".
#include <iostream>

#include "startup/startup.h"
#include "tax/jpk_plik.h"
#include "tax/ksef_cli.h"

int main(int argc, char** argv) {
  if (velt::tax::JEST_JPK_BEZ_EKRANU(argc, argv))
    return velt::tax::JPK_BEZ_EKRANU(argc, argv, std::cout, std::cerr);
  if (velt::tax::JEST_KSEF_BEZ_EKRANU(argc, argv))
    return velt::tax::KSEF_BEZ_EKRANU(argc, argv, std::cout, std::cerr);
  return velt::program_main(argc, argv);
}

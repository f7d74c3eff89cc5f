// quillix-mkdat: writes a quillix settings file that recodes one character
// set to another, as the host's iconv converts them.
#include "generator/generator_run.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  return static_cast<int>(generator::runGenerator(platform::commandLineWords(argc, argv)));
}

// quillix-dat: writes and examines quillix settings files.
#include "dat/dat_run.h"
#include "platform/process.h"

int main(int argc, char** argv) { return dat::runDat(platform::commandLineWords(argc, argv)); }

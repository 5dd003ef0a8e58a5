// Program entry: everything else lives in the library.
#include "driver/surfMain.h"

int main(int argc, char** argv) { return surf::surfMain(argc, argv); }

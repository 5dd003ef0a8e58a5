// Program entry, command line and process-wide settings.
#ifndef OMBRIX_DRIVER_SURFMAIN_H
#define OMBRIX_DRIVER_SURFMAIN_H

namespace surf {

// The whole program: banner, options, structure file, option check, run.
int surfMain(int argc, char** argv);

}  // namespace surf

#endif

#include "driver/surfMain.h"

namespace surf {

int surfMain(int, char**) { return 0; }

}  // namespace surf

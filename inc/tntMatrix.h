// The dense matrix container, included once for the whole program.
#ifndef OMBRIX_INC_TNTMATRIX_H
#define OMBRIX_INC_TNTMATRIX_H

// GCC reports a false -Wfree-nonheap-object in the container's destructor
// (it shifts its row-pointer array for 1-based access and back).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
#include <tnt/tnt_cmat.h>
#pragma GCC diagnostic pop
#else
#include <tnt/tnt_cmat.h>
#endif

#endif

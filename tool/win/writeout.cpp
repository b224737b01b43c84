// Windows' cache manager starts writing a file's data behind its writes of
// its own accord; there is nothing to ask for. A flush is made when it is
// asked for.
#include "writeout.h"

void writeout_start(HANDLE file) { (void)file; }

void writeout_flush_ahead(HANDLE file) { (void)file; }

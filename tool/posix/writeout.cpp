// On Linux the page cache holds written data back for up to half a minute;
// the layer asks for the write-out at once (sync_file_range), and makes the
// flushes started ahead on the system's helper threads.
#include "writeout.h"

void writeout_start(HANDLE file) { winposix_start_writeout(file); }

void writeout_flush_ahead(HANDLE file) { winposix_start_flush(file); }

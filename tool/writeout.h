// Getting written files to the disk sooner than their flushes alone would:
// each file's write-out is started as soon as it is written, and a batch's
// flushes are started side by side before they are waited for one by one,
// so that one journal commit and one flush of the disk's cache serve many
// files.
#ifndef DRAVICK_WRITEOUT_H
#define DRAVICK_WRITEOUT_H

#include "fslib.h"

// Starts writing the file's data out, without waiting.
void writeout_start(HANDLE file);

// Starts the file's flush, without waiting: the FlushFileBuffers that
// follows waits for it and reports it.
void writeout_flush_ahead(HANDLE file);

#endif

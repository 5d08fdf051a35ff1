#pragma once
// Whether a file read or write must give way to a stop from outside (the machine's StopPending
// hook). A copy reads and writes in turn, so asking before each write stops it within one
// block; a read asks only when no write came since the read before, as in a file read to its
// end. One question a block instead of two keeps a copy near the speed of the disk.
bool StopWaitsBeforeRead();
bool StopWaitsBeforeWrite();

/*
 * Defines the one break setting that the whole program shares.
 */
#include "platform/dos/break_flag.h"

BreakFlag DosBreak;
